// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV file of a design study, written so that no study is lost, mixed up
// with another or torn by a second writer.
//
// For a study written to FILE (a regular file, or a name for one; a symlink
// is followed and stays) three files lie beside the file it reaches:
//   FILE          the complete study: replaced only when the new one is
//                 complete, never written while a study is under way;
//   FILE.partial  the rows of the study under way, the header first and each
//                 row appended as its combination completes; --resume goes on
//                 from its complete rows; it replaces FILE at the end;
//   FILE.study    the record of both: the options, the program's version and
//                 the columns of the study in FILE and of the one in
//                 FILE.partial; kept for good, so that --resume can tell a
//                 study of other options from its own.
// While a run writes them it holds a lock (flock on .FILE.lock, removed when
// it ends): a second writer is refused at once. A run killed at any step
// leaves files from which --resume ends with the bytes of an uninterrupted
// run: the rows in FILE.partial are complete or torn only in the last one,
// FILE.study is replaced whole, and FILE by one rename. Each record names the
// length and checksum of the file it describes once that file is complete,
// so that a run killed between the rename and the record's update is told
// apart from a study whose FILE.partial was lost.
// What the record says cannot be edited past: it ends with a checksum over
// its own text, the complete file's length and checksum are compared before
// its rows are kept, and the record of a study under way vouches for the
// rows written so far (their length and checksum, brought up to date at
// most every `vouch_every` while rows are appended, and at the end). A
// --resume that finds the record, the complete file or the vouched rows
// changed is refused, naming the file and what does not match.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/csv_writer.h"
#include "io/expected.h"
#include "io/file_lock.h"
#include "study/axes.h"

namespace zantroc {

// What identifies a study: ("version", "zantroc-sweep 1.1"), then one entry
// an option ("--he3", "5"; "" when not given), one a swept setting
// ("--sweep he3", "0:10:5"), one a column ("column", "Pinput (W/m^3)"), in
// the order the program gives them. Two studies are the same when their
// entries are.
struct Study_record {
    std::vector<std::pair<std::string, std::string>> entries;

    bool operator==(const Study_record&) const = default;
    // What differs from `other` (this one the file's), "" when nothing does:
    // "a study of other options (--he3=0 there, --he3=5 here)".
    std::string Difference_from(const Study_record& here) const;
};

// The steps of the write protocol, for a test that ends the run at one.
enum class Study_step {
    Record_written,
    Header_written,
    Row_appended,
    Rows_vouched,
    Record_sealed,
    File_replaced,
    Record_completed
};

class Study_file {
public:
    // Opens the study in `target` for writing: a new study, or with `resume`
    // the one under way in FILE.partial (or the complete one in FILE) when its
    // record is `record`. Everything is checked before the first row: the
    // lock, the folder, a target that could not be replaced, the record and
    // the kept rows. Failures name the user's file: "cannot write FILE: ...",
    // "cannot resume FILE: ...".
    static Expected<std::unique_ptr<Study_file>> Open(const std::string& target, const Study_record& record,
                                                      const std::vector<Sweep_axis>& axes, std::uint64_t combinations,
                                                      bool resume);
    ~Study_file();
    Study_file(const Study_file&) = delete;
    Study_file& operator=(const Study_file&) = delete;

    // Combinations whose rows are kept from an earlier run.
    std::uint64_t Rows_kept() const { return kept_rows_; }
    // Calls `row` with each kept row's line (without its CR LF), in order.
    Expected<> Read_kept_rows(const std::function<void(std::string_view line)>& row) const;

    // Appends one row (with its CR LF).
    Expected<> Append(std::string_view row);
    // The study is complete: FILE.partial replaces FILE and the record says
    // so. A study that was complete already is left as it is.
    Expected<> Finish();

    // Called after each step of the protocol (tests end the run there).
    static inline std::function<void(Study_step)> after_step;
    // How long rows may be appended before the record vouches for them: a
    // record written for every row would cost a file replaced per row.
    static inline std::chrono::milliseconds vouch_every{1000};

private:
    Study_file() = default;
    Expected<> Lock();
    Expected<> Choose(const Study_record& record, bool resume);
    Expected<> Keep_rows(const std::string& from, const std::vector<Sweep_axis>& axes, std::uint64_t combinations);
    Expected<> Continue_partial(const std::string& header);
    Expected<> Start_partial(const Study_record& record, const std::string& header);
    Expected<> Write_record();
    // Writes `bytes` to FILE.partial, counted into its length and checksum.
    Expected<> Write_partial(std::string_view bytes);
    Expected<> Prepare(const Study_record& record, const std::vector<Sweep_axis>& axes, std::uint64_t combinations);
    Failure Write_error(int err) const;
    Failure Resume_error(const std::string& why) const;

    std::string target_, file_, partial_, record_name_;
    File_lock lock_;
    int partial_fd_ = -1;
    std::optional<Csv_writer> rows_;  // FILE.partial's writer, once it is open
    std::uint64_t kept_rows_ = 0, kept_bytes_ = 0;
    std::uint64_t header_size_ = 0;
    bool complete_already_ = false;
    bool continue_partial_ = false;  // the kept rows are in FILE.partial
    bool copy_from_file_ = false;    // the kept rows are in FILE, not yet in FILE.partial
    // A record as the file holds it: the study, and the length and checksum
    // of its complete CSV once known.
    struct Section {
        Study_record record;
        bool sealed = false;
        std::uint64_t bytes = 0, sum = 0;
        // The rows under way the record vouches for: the first
        // `vouched_bytes` of FILE.partial, of checksum `vouched_sum`.
        std::uint64_t vouched_bytes = 0, vouched_sum = 0;
    };
    Expected<> Read_record_file();
    Expected<> Sealed_file_matches(const Section& s, const std::string& name, bool& matches) const;
    Expected<> Vouched_rows_match(const Section& s) const;
    Expected<> Complete_file_matches(const Section& s) const;
    bool record_intact_ = true;  // FILE.study, when there is one, matches its checksum
    std::chrono::steady_clock::time_point vouched_at_{};
    // The records of the study in FILE and in FILE.partial, when known.
    std::unique_ptr<Section> complete_, under_way_;
    std::uint64_t written_ = 0, sum_ = 0;  // the partial's length and checksum so far
};

}  // namespace zantroc
