// SPDX-License-Identifier: GPL-3.0-or-later
// The files a headless program writes besides its lines: the CSV (a file, a
// device or a FIFO written in place, or standard output) and the picture (the
// Q map or a plot), with the progress line. All are prepared and checked
// before the first point, so that no run is wasted on a file that cannot be
// written; finished together at the end, and only then do they replace
// their targets (a signal waits until all are replaced). A run that ends
// with an error or a signal leaves every target as it was.
//
// "--csv -" is the same in every program: the CSV goes to an anonymous
// temporary file as the run goes and is copied to standard output once the
// run has finished (a run that ends with an error writes none there), and
// the lines then go nowhere.
//
// A regular target is locked while the run writes it (File_lock): a second
// run that would write the same file, by any name, is refused at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame/progress_line.h"
#include "io/console_writer.h"
#include "io/csv_writer.h"
#include "io/expected.h"

namespace zantroc {

struct Map_module_entries;

class Output_bundle {
public:
    struct Asked {
        std::optional<std::string> csv;      // "-": standard output
        std::optional<std::string> picture;  // the map or the plot
        std::optional<bool> progress;        // forced on or off; else when stderr is a terminal
    };
    // `program` names the Qt platform and the errors; `picture_option`
    // ("--map", "--plot") the picture in them.
    static Expected<std::unique_ptr<Output_bundle>> Open(const Asked& asked, const char* program,
                                                         std::string_view picture_option);
    ~Output_bundle();

    // Where the console lines go: the console, or nowhere when the CSV goes
    // to standard output.
    Text_writer& Lines();
    bool Csv_to_stdout() const;
    // The CSV's writer, nullptr without --csv.
    Csv_writer* Csv();
    // The map module's entries (loaded, its Qt platform started), nullptr
    // without a picture.
    const Map_module_entries* Drawing() const;
    // The progress line, nullptr when none is drawn.
    Progress_line* Progress();

    // Completes the files: the CSV, and the picture of `picture` (its bytes;
    // none: the picture's target stays as it was). Then replaces the
    // targets, and copies the CSV of "--csv -" to standard output.
    Expected<> Finish(const std::optional<std::string>& picture);
    // Finish in two steps, for a program that replaces a file of its own
    // with them (holding a Signals_deferred around its own and Commit):
    // every file made complete, then every target replaced.
    Expected<> Complete(const std::optional<std::string>& picture);
    Expected<> Commit();

private:
    Output_bundle() = default;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace zantroc
