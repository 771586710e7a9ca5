// SPDX-License-Identifier: GPL-3.0-or-later
#include "sweep/study_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "io/argument_text.h"
#include "io/io_errors.h"
#include "io/output_file.h"
#include "scan/input_file.h"
#include "study/sweep_csv.h"

namespace zantroc {

namespace {

constexpr std::string_view Record_title = "zantroc-sweep study record";
constexpr std::string_view Complete_title = "[complete]";
constexpr std::string_view Under_way_title = "[under way]";
// Write_record passes the data() of this title and of the checksum title to snprintf as C strings,
// so both must stay views of whole, null-terminated literals.
constexpr std::string_view Vouched_title = "vouched";
constexpr std::string_view Checksum_title = "checksum";
constexpr std::uint64_t Sum_start = 14695981039346656037ULL;  // FNV-1a, 64 bits

// Folds bytes into a running sum. Because the state is just the last value, Sum(Sum(s, a), b)
// equals Sum(s, ab): rows can be added as they are written, and a file can be summed in pieces of
// any size. The unsigned char matters, since a signed one would extend its sign into the upper
// bits for bytes above 127.
std::uint64_t Sum(std::uint64_t sum, std::string_view bytes) {
    for (unsigned char c : bytes) sum = (sum ^ c) * 1099511628211ULL;
    return sum;
}

// Reports a finished step to the hook, if one is set. The calls mark the points between which an
// interrupted run leaves different combinations of record, partial file and target on disk.
void Step(Study_step s) {
    if (Study_file::after_step) Study_file::after_step(s);
}

// A value on one line of the record: backslashes and line ends escaped.
std::string Escaped(std::string_view v) {
    std::string s;
    for (char c : v) {
        if (c == '\\') s += "\\\\";
        else if (c == '\n') s += "\\n";
        else s += c;
    }
    return s;
}

// Inverse of Escaped. A backslash consumes the character after it, so an escaped backslash
// followed by the letter n gives those two characters back and not a line end. A lone backslash at
// the very end is kept as it is.
std::string Unescaped(std::string_view v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            ++i;
            s += v[i] == 'n' ? '\n' : v[i];
        } else {
            s += v[i];
        }
    }
    return s;
}

// An empty value means the option was not given: the entry "--tol" with an empty value shows as
// "no --tol", and with 1e-6 as "--tol=1e-6".
std::string Shown_entry(const std::pair<std::string, std::string>& e) {
    if (e.first == "version") return e.second;
    if (e.first == "column") return e.second;
    if (e.second.empty()) return "no " + e.first;
    return e.first + "=" + e.second;
}

struct Whole_file {
    bool exists = false;
    struct stat st {};
};

// Uses lstat, so a symbolic link is seen as a link and fails the callers' S_ISREG checks instead
// of being judged by its target. Any lstat failure, not just a missing name, reads as "does not
// exist".
Whole_file Stat(const std::string& name) {
    Whole_file f;
    f.exists = lstat(name.c_str(), &f.st) == 0;
    return f;
}

// Reads `name` a piece at a time, up to `limit` bytes.
Expected<> Read_pieces(const std::string& name, std::uint64_t limit,
                       const std::function<Expected<>(std::string_view)>& piece) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(System_error_text(errno));
    std::string buf(65536, '\0');
    Expected<> result;
    // Ends at the limit, at end of file or at the first failure, whether from read or from the
    // callback. A file shorter than the limit is not an error here, so callers that need an exact
    // length must check it themselves. An interrupted read is simply tried again.
    for (std::uint64_t done = 0; done < limit && result;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), limit - done));
        const ssize_t n = read(fd, buf.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = Fail(System_error_text(errno));
        if (n <= 0) break;
        done += static_cast<std::uint64_t>(n);
        result = piece(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    close(fd);
    return result;
}

}  // namespace

// Compares entries by position within each group and describes the first pair that differs; an
// empty string means no difference was found. With "--tol" 1e-6 in this record and empty in the
// other, the result is "a study of other options (--tol=1e-6 there, no --tol here)".
std::string Study_record::Difference_from(const Study_record& here) const {
    // The options first, as typed, then the columns they make: an option
    // given is named as such, not by the column it adds.
    for (const bool columns : {false, true}) {
        std::vector<const std::pair<std::string, std::string>*> a, b;
        for (const auto& e : entries)
            if ((e.first == "column") == columns) a.push_back(&e);
        for (const auto& e : here.entries)
            if ((e.first == "column") == columns) b.push_back(&e);
        for (std::size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
            const bool in_a = k < a.size(), in_b = k < b.size();
            if (in_a && in_b && *a[k] == *b[k]) continue;
            const std::string& key = in_a ? a[k]->first : b[k]->first;
            const char* what = key == "version" ? "a study of another program" :
                               key == "column"  ? "a study of other columns" : "a study of other options";
            const std::string missing = key == "column" ? "nothing" : "no " + key;
            return std::string(what) + " (" + (in_a ? Shown_entry(*a[k]) : missing) + " there, " +
                   (in_b ? Shown_entry(*b[k]) : missing) + " here)";
        }
    }
    return "";
}

// Only the descriptor is closed. FILE.partial stays on disk when Finish was not reached, which is
// what lets a later run resume from it.
Study_file::~Study_file() {
    if (partial_fd_ >= 0) close(partial_fd_);
}

Failure Study_file::Write_error(int err) const {
    return Fail("cannot write " + Shown_argument(target_) + ": " + System_error_text(err));
}

Failure Study_file::Resume_error(const std::string& why) const {
    return Fail("cannot resume " + Shown_argument(target_) + ": " + why);
}

// Order matters here: the target is checked before anything is changed, the lock comes before the
// removal of temporaries and the reading of the record, and Choose needs the parsed record to
// decide where rows come from. Prepare then acts on that decision. On any failure the half-built
// object is destroyed and the error returned.
Expected<std::unique_ptr<Study_file>> Study_file::Open(const std::string& target, const Study_record& record,
                                                       const std::vector<Sweep_axis>& axes,
                                                       std::uint64_t combinations, bool resume) {
    std::unique_ptr<Study_file> s(new Study_file);
    s->target_ = target;
    int unreached = 0;
    s->file_ = Reached_file(target, unreached);
    if (unreached != 0) return s->Write_error(unreached);
    s->partial_ = s->file_ + ".partial";
    s->record_name_ = s->file_ + ".study";
    const Whole_file f = Stat(s->file_);
    if (f.exists && S_ISDIR(f.st.st_mode)) return Fail("cannot write " + Shown_argument(target) + ": it is a directory");
    if (f.exists && !S_ISREG(f.st.st_mode)) {
        if (resume) return s->Resume_error("it is not a regular file");
        return s->Write_error(ENXIO);
    }
    // Finish replaces the target by rename, which needs permission on the directory and not on the
    // file. This check keeps a write-protected file from being replaced anyway; AT_EACCESS makes
    // it use the effective user.
    if (f.exists && faccessat(AT_FDCWD, s->file_.c_str(), W_OK, AT_EACCESS) != 0) return s->Write_error(errno);
    if (f.exists) {
        const std::string why = Replace_refusal(s->file_);
        if (!why.empty()) return Fail("cannot write " + Shown_argument(target) + ": " + why);
    }
    s->header_size_ = Sweep_csv_header(axes).size();
    if (auto locked = s->Lock(); !locked) return Failure{locked.error()};
    // Temporary files of a dead run on this study (and of the earlier
    // protocol's state file) go now that no other run can hold them.
    Remove_stale_temporaries(s->file_);
    Remove_stale_temporaries(s->record_name_);
    Remove_stale_temporaries(s->file_ + ".resume");
    if (auto read = s->Read_record_file(); !read) return Failure{read.error()};
    if (!s->record_intact_) {
        if (resume)
            return s->Resume_error("its study record " + Shown_argument(target + ".study") +
                                   " does not match its checksum (it was changed after it was written)");
        // A new study replaces what the record described: nothing of it is
        // taken into the new record.
        s->complete_.reset();
        s->under_way_.reset();
    }
    if (auto chosen = s->Choose(record, resume); !chosen) return Failure{chosen.error()};
    if (auto ready = s->Prepare(record, axes, combinations); !ready) return Failure{ready.error()};
    return s;
}

// Carries out what Choose decided: append to the existing partial file, start a partial file from
// the rows of the finished one, or start with a header alone. The first path writes no record,
// because the section under way read from disk already describes this study.
Expected<> Study_file::Prepare(const Study_record& record, const std::vector<Sweep_axis>& axes,
                               std::uint64_t combinations) {
    const std::string header = Sweep_csv_header(axes);
    if (continue_partial_) {
        if (auto kept = Keep_rows(partial_, axes, combinations); !kept) return kept;
        return Continue_partial(header);
    }
    if (copy_from_file_) {
        if (auto kept = Keep_rows(file_, axes, combinations); !kept) return kept;
        const Whole_file f = Stat(file_);
        // Both conditions are needed: all combinations are present and no byte follows the last
        // kept row. Then no partial file is opened and Finish has no rename to do. If only the row
        // count matches, the kept rows are copied to a new file, leaving the surplus behind.
        if (kept_rows_ == combinations && static_cast<std::uint64_t>(f.st.st_size) == kept_bytes_) {
            complete_already_ = true;
            return {};
        }
    }
    return Start_partial(record, header);
}

// Reads the source twice. The first pass finds how many leading bytes form usable rows; the second
// sums exactly those bytes, since the end is not known until the first is over. Afterwards
// written_ and sum_ describe the kept prefix, so Write_partial can carry on from them.
Expected<> Study_file::Keep_rows(const std::string& from, const std::vector<Sweep_axis>& axes,
                                 std::uint64_t combinations) {
    Kept_rows kept(axes, combinations);
    auto read = Read_pieces(from, UINT64_MAX, [&](std::string_view p) { return kept.Take(p); });
    if (!read) return Resume_error(read.error());
    kept_rows_ = kept.rows();
    kept_bytes_ = kept.bytes();
    sum_ = Sum_start;
    auto summed = Read_pieces(from, kept_bytes_, [&](std::string_view p) -> Expected<> {
        sum_ = Sum(sum_, p);
        return {};
    });
    if (!summed) return Resume_error(summed.error());
    written_ = kept_bytes_;
    return {};
}

Expected<> Study_file::Continue_partial(const std::string& header) {
    partial_fd_ = open(partial_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (partial_fd_ < 0) return Write_error(errno);
    // A torn last row (or anything after the kept rows) goes.
    if (ftruncate(partial_fd_, static_cast<off_t>(kept_bytes_)) != 0 ||
        lseek(partial_fd_, static_cast<off_t>(kept_bytes_), SEEK_SET) < 0)
        return Write_error(errno);
    rows_.emplace(partial_fd_, Shown_argument(target_));
    if (kept_bytes_ == 0) {
        // Cut inside its header: the header again.
        written_ = 0;
        sum_ = Sum_start;
        return Write_partial(header);
    }
    return {};
}

Expected<> Study_file::Start_partial(const Study_record& record, const std::string& header) {
    // The record of the study under way first: its rows come after it, and a
    // run killed before them leaves the trace of its study for --resume.
    {
        const Signals_deferred hold;
        // The old rows must go before the new record is written. Otherwise a run killed in between
        // would leave them beside a record of this study, and a resume would take them for its
        // own.
        if (unlink(partial_.c_str()) != 0 && errno != ENOENT) return Write_error(errno);
    }
    under_way_ = std::make_unique<Section>();
    under_way_->record = record;
    if (auto w = Write_record(); !w) return w;
    Step(Study_step::Record_written);
    // O_EXCL makes this fail if something has appeared under the name since the unlink. Mode 0600
    // keeps other users out until the final mode is set below.
    partial_fd_ = open(partial_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (partial_fd_ < 0) return Write_error(errno);
    // The mode (and, where the user may give it, the owner) of the file it
    // will replace.
    const Whole_file f = Stat(file_);
    if (f.exists) {
        if ((f.st.st_uid != geteuid() || f.st.st_gid != getegid()) &&
            fchown(partial_fd_, f.st.st_uid, f.st.st_gid) != 0) {
            // Not ours to give: the new file is the user's.
        }
        // Comes after fchown because a change of owner can clear the set-user and set-group bits.
        // The mask drops the file type: 0100644 becomes 0644.
        fchmod(partial_fd_, f.st.st_mode & 07777);
    } else {
        fchmod(partial_fd_, New_file_mode());
    }
    written_ = 0;
    sum_ = Sum_start;
    rows_.emplace(partial_fd_, Shown_argument(target_));
    if (copy_from_file_) {
        auto copied = Read_pieces(file_, kept_bytes_, [&](std::string_view p) { return Write_partial(p); });
        if (!copied) return copied;
    }
    // Nothing was copied, either because this is a fresh start or because the finished file had no
    // usable bytes. When rows were copied, the header came along with them and must not be written
    // twice.
    if (written_ == 0) {
        kept_rows_ = 0;
        if (auto w = Write_partial(header); !w) return w;
    }
    Step(Study_step::Header_written);
    return {};
}

// Builds the whole record in memory from complete_ and under_way_ and replaces the file in one go.
// At least one of the two must be set, as the latest study is taken from whichever exists, the one
// under way first.
Expected<> Study_file::Write_record() {
    std::string text(Record_title);
    text += '\n';
    auto section = [&text](std::string_view title, const Section& s) {
        text += title;
        // The seal follows the title on the same line: 1024 bytes with sum 0xab gives "[complete]
        // 1024 00000000000000ab". Read_record_file treats anything after the title as a seal, so
        // an unsealed section must have a bare title.
        if (s.sealed) {
            char seal[64];
            std::snprintf(seal, sizeof seal, " %" PRIu64 " %016" PRIx64, s.bytes, s.sum);
            text += seal;
        }
        text += '\n';
        if (s.vouched_bytes) {
            char vouched[80];
            std::snprintf(vouched, sizeof vouched, "%s %" PRIu64 " %016" PRIx64 "\n", Vouched_title.data(),
                          s.vouched_bytes, s.vouched_sum);
            text += vouched;
        }
        for (const auto& [key, value] : s.record.entries) text += key + "=" + Escaped(value) + "\n";
    };
    if (complete_) section(Complete_title, *complete_);
    if (under_way_) section(Under_way_title, *under_way_);
    // The record is an input file of the latest study, so that
    // zantroc-sweep --input FILE.study runs it again; the record proper
    // follows in its comments, and the checksum covers both.
    const Section& latest = under_way_ ? *under_way_ : *complete_;
    std::vector<Input_argument> options;
    for (const auto& [key, value] : latest.record.entries) {
        // The key "--sweep x" with value "1:2" becomes the option sweep with value "x=1:2"; 8 is
        // the length of "--sweep " with its space. Entries such as version and column lack the
        // dashes and are left out, as are options with an empty value.
        if (key.rfind("--sweep ", 0) == 0) options.push_back({"sweep", key.substr(8) + "=" + value});
        else if (key.rfind("--", 0) == 0 && !value.empty()) options.push_back({key.substr(2), value});
    }
    options.push_back({"csv", target_});
    for (Input_argument& a : options) a.note = Input_note(a.option, a.value);
    std::string file = Input_file_text(options, "zantroc-sweep") + "\n";
    // Each record line ends in a line feed and Escaped keeps line ends out of the values, so the
    // search finds an end every time and no value can spill onto a line without its comment mark.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        file += "# " + text.substr(at, end - at + 1);
        at = end + 1;
    }
    char checksum[64];
    // The sum is taken before this line is appended, so it covers every byte up to the line and
    // not the line itself. Read_record_file has to cut the text at the same place.
    std::snprintf(checksum, sizeof checksum, "# %s %016" PRIx64 "\n", Checksum_title.data(), Sum(Sum_start, file));
    text = file + checksum;
    Output_file out;
    Expected<> done = out.Open(record_name_);
    if (done) done = out.Write(text);
    if (done) done = out.Commit();
    // Only the part from the last colon on is kept, so that the reason follows the names given
    // here in place of the ones in the inner message.
    if (!done) return Fail("cannot write the study record " + Shown_argument(target_ + ".study") + " of " +
                           Shown_argument(target_) + done.error().substr(done.error().rfind(':')));
    return {};
}

// Needs the state left by Prepare. Rows end in CR LF, so a bare line feed stays inside its row,
// and a row split between two pieces is joined in `line`. The first line is the header and is
// skipped. The view handed to `row` lacks the CR LF and is valid only during the call.
Expected<> Study_file::Read_kept_rows(const std::function<void(std::string_view line)>& row) const {
    const std::string& from = continue_partial_ ? partial_ : file_;
    if (kept_rows_ == 0) return {};
    std::string line;
    bool header = true;
    auto read = Read_pieces(from, kept_bytes_, [&](std::string_view p) -> Expected<> {
        for (char c : p) {
            line += c;
            if (c == '\n' && line.size() >= 2 && line[line.size() - 2] == '\r') {
                if (!header) row(std::string_view(line).substr(0, line.size() - 2));
                header = false;
                line.clear();
            }
        }
        return {};
    });
    if (!read) return Fail("cannot read " + Shown_argument(target_) + ": " + read.error());
    return {};
}

Expected<> Study_file::Write_partial(std::string_view bytes) {
    // At once, not a piece at a time: a row is in FILE.partial as soon as
    // its combination completes, so that a run killed later keeps it.
    try {
        rows_->Put(bytes);
        rows_->Flush();
    } catch (const Csv_write_error& e) {
        return Fail(e.text);
    }
    // Counted only after the flush succeeded, so the length and sum later put in the record never
    // include bytes whose write failed.
    written_ += bytes.size();
    sum_ = Sum(sum_, bytes);
    return {};
}

// Needs an open partial file, so it must not be called when Prepare found the study complete. The
// row is written first and vouched for afterwards, so the record never claims more than was
// written. Rewriting the record is limited to once per vouch_every; rows added since the last time
// are still kept on resume, but without a checksum over them.
Expected<> Study_file::Append(std::string_view row) {
    if (auto w = Write_partial(row); !w) return w;
    Step(Study_step::Row_appended);
    const auto now = std::chrono::steady_clock::now();
    if (now - vouched_at_ >= vouch_every) {
        vouched_at_ = now;
        under_way_->vouched_bytes = written_;
        under_way_->vouched_sum = sum_;
        if (auto w = Write_record(); !w) return w;
        Step(Study_step::Rows_vouched);
    }
    return {};
}

Expected<> Study_file::Finish() {
    // A section under way can remain here from a different study that was started and left no
    // rows. It is dropped and the record rewritten; otherwise nothing on disk needs to change.
    if (complete_already_) return under_way_ ? (under_way_.reset(), Write_record()) : Expected<>{};
    if (fsync(partial_fd_) != 0 && errno != EINVAL && errno != EROFS) return Write_error(errno);
    // The seal is written before the rename while the complete section still describes the old
    // target. A run killed on either side of the rename can then be sorted out: if the partial
    // file is still there, its rows continue; if it is gone, Choose compares the target with this
    // seal and adopts the section as complete.
    under_way_->sealed = true;
    under_way_->bytes = written_;
    under_way_->sum = sum_;
    if (auto w = Write_record(); !w) return w;
    Step(Study_step::Record_sealed);
    {
        const Signals_deferred hold;
        if (rename(partial_.c_str(), file_.c_str()) != 0) return Write_error(errno);
    }
    Step(Study_step::File_replaced);
    complete_ = std::move(under_way_);
    complete_->vouched_bytes = complete_->vouched_sum = 0;  // the seal vouches for the whole file
    if (auto w = Write_record(); !w) return w;
    Step(Study_step::Record_completed);
    return {};
}

Expected<> Study_file::Lock() {
    auto locked = File_lock::Take(file_, Shown_argument(target_));
    if (!locked) return Failure{locked.failure()};
    lock_ = std::move(*locked);
    return {};
}

// Fills complete_ and under_way_ from the record, leaving both empty if there is none. A file that
// is not a record is refused even for a new study, so a stranger's file with that name is not
// overwritten. A wrong checksum only clears record_intact_; Open decides what that means.
Expected<> Study_file::Read_record_file() {
    const Whole_file r = Stat(record_name_);
    if (!r.exists) return {};
    const std::string shown = Shown_argument(target_), record_shown = Shown_argument(target_ + ".study");
    if (!S_ISREG(r.st.st_mode))
        return Fail("cannot write " + shown + ": its study record " + record_shown + " is not a regular file");
    std::string text;
    constexpr std::uint64_t Longest = 1 << 20;
    // Asks for one byte more than the longest record allowed, so that a text of exactly 1048576
    // bytes can be told from a longer one.
    auto read = Read_pieces(record_name_, Longest + 1, [&](std::string_view p) -> Expected<> {
        text.append(p);
        return {};
    });
    if (!read) return Fail("cannot read " + record_shown + ": " + read.error());
    const Failure foreign = Fail("cannot write " + shown + ": " + record_shown + " is not a study record of zantroc-sweep");
    if (text.size() > Longest) return foreign;
    // An earlier version's record is the record proper, with no checksum: it
    // is not intact. This version's is an input file with the record in its
    // comments after its title, and the checksum of all before it last.
    const std::string commented_title = "# " + std::string(Record_title) + "\n";
    const std::size_t title = text.rfind("\n" + commented_title);
    if (text.compare(0, Record_title.size(), Record_title) == 0) {
        record_intact_ = false;
        const std::size_t last = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
        if (last != std::string::npos && text.compare(last + 1, Checksum_title.size(), Checksum_title) == 0)
            text.resize(last + 1);
    } else if (title != std::string::npos) {
        // Starting two from the end skips the final line feed, so this finds the one before the
        // last line. In "ab\ncd\n", of 6 bytes, it is at 2; the last line begins at 3 and has 6 -
        // 2 - 2 = 2 characters.
        const std::size_t last = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
        if (text.back() != '\n' || last == std::string::npos || last < title) return foreign;
        const std::string_view line = std::string_view(text).substr(last + 1, text.size() - last - 2);
        const std::string checksum_title = "# " + std::string(Checksum_title);
        unsigned long long sum = 0;
        char end = 0;
        // The %c must find nothing: a result of 2 means there was text after the sixteen digits,
        // and the line is rejected.
        record_intact_ = line.starts_with(checksum_title) &&
                         std::sscanf(std::string(line.substr(checksum_title.size())).c_str(), " %16llx%c", &sum,
                                     &end) == 1 &&
                         sum == Sum(Sum_start, std::string_view(text).substr(0, last + 1));
        std::string record;
        // Takes off the "# " of each line from the title up to the checksum line, which gives the
        // same bare form as the older record, so one parser below serves both.
        for (std::size_t at = title + 1; at <= last;) {
            const std::size_t line_end = text.find('\n', at);
            if (text.compare(at, 2, "# ") != 0) return foreign;
            record += text.substr(at + 2, line_end - at - 1);
            at = line_end + 1;
        }
        text = std::move(record);
    } else {
        return foreign;
    }
    Section* into = nullptr;
    for (std::size_t at = Record_title.size() + 1; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return foreign;
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        const bool complete = line.starts_with(Complete_title), under_way = line.starts_with(Under_way_title);
        if (complete || under_way) {
            // A repeated title starts its section afresh, replacing the earlier one. Lines that
            // follow belong to `into` until the next title.
            auto& section = complete ? complete_ : under_way_;
            section = std::make_unique<Section>();
            into = section.get();
            const std::string_view rest = line.substr((complete ? Complete_title : Under_way_title).size());
            unsigned long long bytes = 0, sum = 0;
            if (!rest.empty()) {
                if (std::sscanf(std::string(rest).c_str(), " %llu %llx", &bytes, &sum) != 2) return foreign;
                into->sealed = true;
                into->bytes = bytes;
                into->sum = sum;
            }
            continue;
        }
        if (into && line.starts_with(Vouched_title)) {
            unsigned long long bytes = 0, sum = 0;
            if (std::sscanf(std::string(line.substr(Vouched_title.size())).c_str(), " %llu %llx", &bytes, &sum) != 2)
                return foreign;
            into->vouched_bytes = bytes;
            into->vouched_sum = sum;
            continue;
        }
        // Split at the first equals sign, so a value may contain others but a key may not. An
        // entry before any section title makes the file foreign.
        const std::size_t eq = line.find('=');
        if (!into || eq == std::string_view::npos) return foreign;
        into->record.entries.emplace_back(std::string(line.substr(0, eq)), Unescaped(line.substr(eq + 1)));
    }
    return {};
}

// Answers through `matches` and fails only when reading fails: an unsealed section, a missing file
// or a different size is a plain no. The size is compared first, so most mismatches cost no
// reading.
Expected<> Study_file::Sealed_file_matches(const Section& s, const std::string& name, bool& matches) const {
    matches = false;
    const Whole_file f = Stat(name);
    if (!s.sealed || !f.exists || !S_ISREG(f.st.st_mode) || static_cast<std::uint64_t>(f.st.st_size) != s.bytes)
        return {};
    std::uint64_t sum = Sum_start;
    auto read = Read_pieces(name, s.bytes, [&](std::string_view p) -> Expected<> {
        sum = Sum(sum, p);
        return {};
    });
    if (!read) return Fail("cannot read " + Shown_argument(target_) + ": " + read.error());
    matches = sum == s.sum;
    return {};
}

// Checks only the vouched prefix. With 5000 bytes vouched for and 7000 in the file, the last 2000
// are left to Keep_rows. The caller must have seen that the partial file exists.
Expected<> Study_file::Vouched_rows_match(const Section& s) const {
    if (s.vouched_bytes == 0) return {};
    const std::string shown = Shown_argument(target_ + ".partial");
    const Whole_file f = Stat(partial_);
    if (static_cast<std::uint64_t>(f.st.st_size) < s.vouched_bytes)
        return Resume_error("its rows under way (" + shown + ") hold " + std::to_string(f.st.st_size) +
                            " bytes where its record vouches for " + std::to_string(s.vouched_bytes));
    std::uint64_t sum = Sum_start;
    auto read = Read_pieces(partial_, s.vouched_bytes, [&](std::string_view p) -> Expected<> {
        sum = Sum(sum, p);
        return {};
    });
    if (!read) return Fail("cannot read " + shown + ": " + read.error());
    if (sum != s.vouched_sum)
        return Resume_error("its rows under way (" + shown + ") were changed: their first " +
                            std::to_string(s.vouched_bytes) + " bytes do not match the checksum its record vouches for");
    return {};
}

Expected<> Study_file::Complete_file_matches(const Section& s) const {
    const Whole_file f = Stat(file_);
    if (static_cast<std::uint64_t>(f.st.st_size) != s.bytes)
        return Resume_error("it holds " + std::to_string(f.st.st_size) + " bytes where its record vouches for " +
                            std::to_string(s.bytes));
    bool matches = false;
    if (auto read = Sealed_file_matches(s, file_, matches); !read) return read;
    if (!matches)
        return Resume_error("it was changed: its " + std::to_string(s.bytes) +
                            " bytes do not match the checksum its record vouches for");
    return {};
}

// Decides the source of the rows by setting continue_partial_, copy_from_file_ or neither, which
// means a fresh start. It changes nothing on disk.
Expected<> Study_file::Choose(const Study_record& record, bool resume) {
    const Whole_file partial = Stat(partial_), file = Stat(file_);
    if (partial.exists && !S_ISREG(partial.st.st_mode))
        return Fail("cannot write " + Shown_argument(target_) + ": " + Shown_argument(target_ + ".partial") +
                    " is not a regular file");
    // A run killed between the rename of its rows and the update of the
    // record: the record of the study under way is that of FILE.
    if (!partial.exists && under_way_) {
        bool matches = false;
        if (auto read = Sealed_file_matches(*under_way_, file_, matches); !read) return read;
        if (matches) complete_ = std::move(under_way_);
        if (under_way_ && under_way_->sealed) under_way_.reset();  // its rows were lost
    }
    if (!resume) return {};
    const std::string& shown_partial = target_ + ".partial";
    if (partial.exists) {
        if (under_way_) {
            if (!(under_way_->record == record)) return Resume_error(under_way_->record.Difference_from(record));
            if (auto vouched = Vouched_rows_match(*under_way_); !vouched) return vouched;
            continue_partial_ = true;
            return {};
        }
        // Rows come only after their record.
        if (static_cast<std::uint64_t>(partial.st.st_size) > header_size_)
            return Resume_error("its rows under way (" + Shown_argument(shown_partial) +
                                ") have no record of their study");
    } else if (under_way_ && under_way_->record == record) {
        // This study was started and killed before its first row: it starts
        // again.
        return {};
    }
    if (!file.exists) return {};
    if (!complete_)
        return Resume_error("it has no record of its study (" + Shown_argument(target_ + ".study") + ")");
    // The studies are compared before the file is read, so a wrong option is reported as such and
    // without summing the whole file.
    if (!(complete_->record == record)) return Resume_error(complete_->record.Difference_from(record));
    if (auto same = Complete_file_matches(*complete_); !same) return same;
    copy_from_file_ = true;
    return {};
}

}  // namespace zantroc
