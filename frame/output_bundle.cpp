// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/output_bundle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/argument_text.h"
#include "io/io_errors.h"
#include "io/file_lock.h"
#include "io/output_file.h"
#include "io/write_all.h"
#include "map/map_module.h"

namespace zantroc {

namespace {

// The CSV of "--csv -": an anonymous temporary file.
Expected<int> Anonymous_file() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    // O_EXCL with O_TMPFILE keeps the file from ever being linked to a name, so it vanishes with
    // its last descriptor, however the program ends.
    int fd = open(dir, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No O_TMPFILE there: a named file, removed at once.
        std::string name = std::string(dir) + "/zantroc-csv-XXXXXX";
        // mkostemp writes the chosen name over the X's, hence the mutable buffer; unlink then
        // removes that same name, while the data lives on until the descriptor is closed.
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) unlink(name.c_str());
    }
    if (fd < 0) return Fail(std::string("cannot make a temporary file for the CSV in ") + dir + ": " + System_error_text(errno));
    return fd;
}

Expected<> Copy_to_stdout(int fd) {
    // The CSV was written through this same descriptor, which leaves the offset at the end;
    // without the rewind the first read would return 0 and nothing would be copied.
    if (lseek(fd, 0, SEEK_SET) != 0) return Fail(std::string("cannot read the CSV back: ") + System_error_text(errno));
    char buf[65536];
    for (;;) {
        // A CSV of 150000 bytes comes as 65536, 65536 and 18928 bytes, then 0, which ends the
        // copy. A read interrupted by a signal is tried again.
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(std::string("cannot read the CSV back: ") + System_error_text(errno));
        if (n == 0) return {};
        if (auto w = Write_all(1, std::string_view(buf, static_cast<std::size_t>(n))); !w)
            return Fail("cannot write the CSV to standard output: " + w.error());
    }
}

// A target of the bundle: its file and, when the file is replaced, its lock.
struct Target {
    Output_file file;
    File_lock lock;

    Expected<> Open(const std::string& name) {
        if (auto opened = file.Open(name); !opened) return opened;
        // A file written in place is ready once opened and takes no lock.
        if (file.In_place()) return {};
        auto locked = File_lock::Take(file.file(), Shown_argument(name));
        if (!locked) {
            // The file is already open when the lock is refused, so it is discarded before the
            // failure goes back.
            file.Discard();
            return Failure{locked.error()};
        }
        lock = std::move(*locked);
        return {};
    }
};

}  // namespace

// What Open gathers and the later calls work on. Members are destroyed in reverse order, so
// `nowhere` has to stay below `null_sink`, which it writes to.
struct Output_bundle::Parts {
    std::string program, picture_option;
    std::optional<std::string> picture_name;
    bool csv_to_stdout = false;
    Target csv_target, picture_target;
    int anonymous_fd = -1;
    std::optional<Csv_writer> csv;
    const Map_module_entries* drawing = nullptr;
    std::optional<Map_application> qt;
    Null_sink null_sink;
    std::optional<Text_writer> nowhere;  // on null_sink
    std::optional<Progress_line> progress;
    // Set by Complete once the picture's file is finished and read by Commit, which leaves the
    // picture's target alone while this is false.
    bool picture_complete = false;

    ~Parts() {
        if (anonymous_fd >= 0) close(anonymous_fd);
    }
};

// Defined here, where Parts is complete: the header only declares it, and unique_ptr cannot delete
// an incomplete type.
Output_bundle::~Output_bundle() = default;

Expected<std::unique_ptr<Output_bundle>> Output_bundle::Open(const Asked& asked, const char* program,
                                                             std::string_view picture_option) {
    // The constructor is private, so std::make_unique could not call it. Each early return below
    // destroys `out`, and with it whatever the parts hold by then.
    std::unique_ptr<Output_bundle> out(new Output_bundle);
    out->parts_ = std::make_unique<Parts>();
    Parts& p = *out->parts_;
    p.program = program;
    p.picture_option = picture_option;
    p.picture_name = asked.picture;
    // The drawing is loaded and its Qt platform started now, so that a module
    // or a platform that fails ends the program before any point is solved.
    // Without a picture no Qt library is loaded at all.
    if (asked.picture) {
        if (!Map_module_built())
            return Fail(p.picture_option + " is not available: this " + p.program +
                        " was built without Qt (ZANTROC_BUILD_GUI off)");
        auto drawing = Load_map_module();
        if (!drawing) return Fail("cannot draw the " + std::string(picture_option == "--map" ? "Q map" : "plot") + ": " +
                                  drawing.error());
        p.drawing = *drawing;
        p.qt.emplace(*p.drawing, program, &Remove_temporaries);
    }
    // From here a signal removes the files' temporary files.
    Remove_temporaries_on_signals();
    p.csv_to_stdout = asked.csv && *asked.csv == "-";
    // Stays -1 without --csv; then no writer is made below and Csv() returns nullptr.
    int csv_fd = -1;
    if (p.csv_to_stdout) {
        auto fd = Anonymous_file();
        if (!fd) return Failure{fd.error()};
        csv_fd = p.anonymous_fd = *fd;
    } else if (asked.csv) {
        if (auto opened = p.csv_target.Open(*asked.csv); !opened) return Failure{opened.error()};
        csv_fd = p.csv_target.file.fd();
    }
    if (asked.picture)
        if (auto opened = p.picture_target.Open(*asked.picture); !opened) return Failure{opened.error()};
    if (p.csv_to_stdout) p.nowhere.emplace(p.null_sink);
    if (csv_fd >= 0)
        p.csv.emplace(csv_fd, p.csv_to_stdout ? std::string("the CSV to standard output") : Shown_argument(*asked.csv));
    if (Progress_wanted(asked.progress, 2)) p.progress.emplace(2);
    return out;
}

Text_writer& Output_bundle::Lines() { return parts_->nowhere ? *parts_->nowhere : Console(); }

bool Output_bundle::Csv_to_stdout() const { return parts_->csv_to_stdout; }

Csv_writer* Output_bundle::Csv() { return parts_->csv ? &*parts_->csv : nullptr; }

const Map_module_entries* Output_bundle::Drawing() const { return parts_->drawing; }

Progress_line* Output_bundle::Progress() { return parts_->progress ? &*parts_->progress : nullptr; }

Expected<> Output_bundle::Finish(const std::optional<std::string>& picture) {
    if (auto done = Complete(picture); !done) return done;
    return Commit();
}

Expected<> Output_bundle::Complete(const std::optional<std::string>& picture) {
    Parts& p = *parts_;
    if (p.csv) try {
            // Buffered rows must reach the descriptor before the file is finished below or Commit
            // copies it. The writer reports failure by exception, turned here into the Expected
            // that callers check.
            p.csv->Flush();
        } catch (const Csv_write_error& e) {
            return Fail(e.text);
        }
    // Every file is made complete before any replaces its target.
    if (p.csv_target.file.Is_open())
        if (auto done = p.csv_target.file.Finish(); !done) return done;
    // A picture may be passed only if Open was asked for one, since picture_target is opened only
    // then.
    if (picture) {
        if (auto done = p.picture_target.file.Write(*picture); !done) return done;
        if (auto done = p.picture_target.file.Finish(); !done) return done;
        p.picture_complete = true;
    }
    return {};
}

Expected<> Output_bundle::Commit() {
    Parts& p = *parts_;
    {
        // Held over both replacements, so a signal cannot fall between them and leave a new CSV
        // beside an old picture. The scope ends before the copy to standard output, which may
        // block on a slow reader.
        const Signals_deferred hold;
        if (p.csv && !p.csv_to_stdout)
            if (auto done = p.csv_target.file.Commit(); !done) return done;
        if (p.picture_complete)
            if (auto done = p.picture_target.file.Commit(); !done) return done;
    }
    // Comes last, so a picture that cannot replace its target returns above and no CSV is printed.
    if (p.csv_to_stdout) return Copy_to_stdout(p.anonymous_fd);
    return {};
}

}  // namespace zantroc
