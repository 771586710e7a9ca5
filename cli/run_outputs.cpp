#include "cli/run_outputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/csv_stream.h"
#include "frame/progress_line.h"
#include "io/output_file.h"
#include "map/map_module.h"
#include "scan/q_map_cells.h"
#include "scan/scan_grid.h"

namespace zantroc {

namespace {

// The CSV of "--csv -": streamed to an anonymous temporary file, copied to
// standard output once the run has finished (a run that ends with an error
// writes nothing there).
Expected<int> Anonymous_file() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    int fd = open(dir, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No O_TMPFILE there: a named file, removed at once.
        std::string name = std::string(dir) + "/zantroc-csv-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) unlink(name.c_str());
    }
    if (fd < 0) return Fail(std::string("cannot make a temporary file for the CSV in ") + dir + ": " + std::strerror(errno));
    return fd;
}

Expected<> Copy_to_stdout(int fd) {
    if (lseek(fd, 0, SEEK_SET) != 0) return Fail(std::string("cannot read the CSV back: ") + std::strerror(errno));
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(std::string("cannot read the CSV back: ") + std::strerror(errno));
        if (n == 0) return {};
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = write(1, buf + at, static_cast<std::size_t>(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                return Fail(std::string("cannot write the CSV to standard output: ") + std::strerror(w < 0 ? errno : ENOSPC));
            at += w;
        }
    }
}

}  // namespace

struct Run_outputs::Parts {
    bool csv_to_stdout = false;
    std::optional<std::string> map_name;
    Output_file csv_file, map_file;
    int anonymous_fd = -1;
    std::optional<Csv_stream> csv;
    Q_map_cells cells;
    std::optional<Q_map_cells_keeper> cells_keeper;
    const Map_module_entries* drawing = nullptr;
    std::optional<Map_application> qt;
    Null_sink null_sink;
    std::optional<Text_writer> nowhere;  // on null_sink
    std::optional<Progress_line> bar;
    Progress_state progress;  // pairs done of the scan, the best Q so far
    std::uint64_t done = 0;
    std::optional<Scan_pair> best;
    std::optional<Operating_point> best_point;

    ~Parts() {
        if (anonymous_fd >= 0) close(anonymous_fd);
    }
};

Run_outputs::~Run_outputs() = default;

Expected<std::unique_ptr<Run_outputs>> Run_outputs::Open(const Asked& asked, const Run_settings& settings) {
    std::unique_ptr<Run_outputs> out(new Run_outputs);
    out->parts_ = std::make_unique<Parts>();
    if (auto map = out->Open_map(asked, settings); !map) return Failure{map.error()};
    // From here a signal removes the files' temporary files.
    Remove_temporaries_on_signals();
    if (auto files = out->Open_files(asked); !files) return Failure{files.error()};
    Parts& p = *out->parts_;
    if (Progress_wanted(asked.progress, 2)) {
        p.bar.emplace(2);
        p.progress.total = Scan_grid(settings).Count();
        p.bar->Show(p.progress, true);
        // On the terminal of the lines too: erased before each of them is
        // written, drawn again after.
        if (!p.nowhere && isatty(1) == 1) Console().Before_write = [&p] { p.bar->Clear(); };
    }
    return out;
}

// The map: refused when there is nothing to draw, and the map module loaded
// and its Qt platform started now, so that a module or a platform that fails
// ends the program before any point is solved. Without --map no Qt library
// is loaded at all.
Expected<> Run_outputs::Open_map(const Asked& asked, const Run_settings& settings) {
    if (!asked.map) return {};
    if (!Map_module_built())
        return Fail("--map is not available: this zantroc-cli was built without Qt (ZANTROC_BUILD_GUI off)");
    Parts& p = *parts_;
    p.map_name = asked.map;
    p.cells_keeper.emplace(p.cells, Scan_grid(settings));
    if (p.cells.grid.Count() == 0) {
        if (auto drawable = Q_map_drawable(p.cells); !drawable) return drawable;
        return Fail("no Q map: the scan has no pair");
    }
    auto drawing = Load_map_module();
    if (!drawing) return Fail("cannot draw the Q map: " + drawing.error());
    p.drawing = *drawing;
    p.qt.emplace(*p.drawing, "zantroc-cli", &Remove_temporaries);
    return {};
}

// The files: refused before the run when they cannot be written, so that no
// run is wasted.
Expected<> Run_outputs::Open_files(const Asked& asked) {
    Parts& p = *parts_;
    p.csv_to_stdout = asked.csv && *asked.csv == "-";
    int csv_fd = -1;
    if (p.csv_to_stdout) {
        auto fd = Anonymous_file();
        if (!fd) return Failure{fd.error()};
        csv_fd = p.anonymous_fd = *fd;
    } else if (asked.csv) {
        if (auto opened = p.csv_file.Open(*asked.csv); !opened) return opened;
        csv_fd = p.csv_file.fd();
    }
    if (asked.map)
        if (auto opened = p.map_file.Open(*asked.map); !opened) return opened;
    // With the CSV on standard output the lines go nowhere.
    if (p.csv_to_stdout) p.nowhere.emplace(p.null_sink);
    if (csv_fd >= 0) p.csv.emplace(csv_fd, p.csv_to_stdout ? std::string("the CSV") : *asked.csv);
    return {};
}

Text_writer& Run_outputs::Lines() { return parts_->nowhere ? *parts_->nowhere : Console(); }

const std::optional<Scan_pair>& Run_outputs::Best() const { return parts_->best; }

const std::optional<Operating_point>& Run_outputs::Best_point() const { return parts_->best_point; }

void Run_outputs::Pair_handled(const Scan_pair& pair, const Solver_result& result, const Pair_verdict& verdict) {
    Parts& p = *parts_;
    if (p.csv) p.csv->Pair_handled(pair, result, verdict);
    if (p.cells_keeper) p.cells_keeper->Pair_handled(pair, result, verdict);
    if (verdict.improved) p.best = pair, p.best_point = result.point, p.progress.best = verdict.Q;
    ++p.done;
    p.progress.done = p.done;
    if (p.bar) p.bar->Show(p.progress);
}

void Run_outputs::Flush() {
    if (parts_->csv) parts_->csv->Flush();
}

void Run_outputs::End_of_run() {
    if (parts_->bar) parts_->bar->Clear();
    Lines().Before_write = nullptr;
}

Expected<> Run_outputs::Finish() {
    Parts& p = *parts_;
    // Both files are made complete before either replaces its target.
    if (p.csv_file.Is_open())
        if (auto done = p.csv_file.Finish(); !done) return done;
    if (p.map_name) {
        p.cells_keeper->Finish();
        std::string bytes, why;
        if (!p.drawing->render_q_map(p.cells, Q_map_format_for(*p.map_name), bytes, why)) return Fail(why);
        if (auto done = p.map_file.Write(bytes); !done) return done;
        if (auto done = p.map_file.Finish(); !done) return done;
    }
    {
        // A signal now waits until both targets are replaced.
        const Signals_deferred hold;
        if (!p.csv_to_stdout && p.csv)
            if (auto done = p.csv_file.Commit(); !done) return done;
        if (p.map_name)
            if (auto done = p.map_file.Commit(); !done) return done;
    }
    if (p.csv_to_stdout) return Copy_to_stdout(p.anonymous_fd);
    return {};
}

}  // namespace zantroc
