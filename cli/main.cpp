// zantroc-cli: runs one Calculation without the dialog and writes its lines,
// exactly as the console shows them (CR LF line ends), to standard output; on
// request also every pair of the scan as CSV and a Q map.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/settings_options.h"
#include "console/console_writer.h"
#include "scan/run_settings.h"
#include "console/io_errors.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "scan/calculation.h"
#include "scan/scan_record.h"
#ifdef ZANTROC_HAVE_MAP
#include "map/q_map.h"
#endif

namespace {

constexpr const char* Program = "zantroc-cli";
constexpr const char* Version = "zantroc-cli 1.1";

constexpr const char* Description =
    "Runs one Calculation from the start-up settings (Rp 45 dm, WR, Kovrizhnikh,\n"
    "nD 10 to 20, E_inj 15 to 70, He3 0) changed by the options, and writes its\n"
    "lines to standard output with CR LF line ends.";

constexpr const char* Footer =
    "Every option takes its value as --opt VALUE or --opt=VALUE.\n"
    "The configuration is applied first, then the scaling, then the numbers.\n"
    "Exit status: 0 a finished run (with or without a solution), 1 an error that\n"
    "ended the run (its text on standard error), 2 a malformed command line.\n"
    "The CSV and the map are written only when the run has finished: a run that\n"
    "ends with an error writes neither and leaves existing files as they were.\n"
    "See zantroc-cli(1).";

struct Options {
    zantroc::Settings_values settings;
    unsigned jobs = 0;
    std::optional<std::string> csv, map;
};

// The options of the run's files. A bad name ends the parsing as a usage error.
void Add_file_options(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--csv",
           [&o](const std::string& v) {
               if (v.empty()) throw zantroc::Usage_error{"option --csv needs a file name"};
               o.csv = v;
           },
           "also write every pair of the scan to FILE as CSV;\n- writes the CSV to standard output instead\nof the lines")
        ->type_name("FILE|-")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--map",
           [&o](const std::string& v) {
               if (v.empty()) throw zantroc::Usage_error{"option --map needs a file name"};
               if (v == "-") throw zantroc::Usage_error{"option --map needs a file name: the map cannot go to standard output"};
               o.map = v;
           },
           "also draw the Q map of the scan into FILE: PDF\nwhen the name ends in .pdf, PNG otherwise")
        ->type_name("FILE")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void Report_error(const std::string& text) { std::fprintf(stderr, "%s.\n", text.c_str()); }

void Report_file_error(const std::string& text) { std::fprintf(stderr, "%s: %s\n", Program, text.c_str()); }

// An output file that replaces its target only when complete: the data goes
// to a temporary file in the target's directory (so that the rename cannot
// cross file systems), which is renamed over the target at the end. Created
// before the run, so that a path that cannot be written fails at once.
class Pending_file {
public:
    // The temporary file keeps the target's suffix (a library that writes by
    // file name may go by it). On failure returns false with the reason.
    bool Create(const std::string& target, std::string& error) {
        target_ = target;
        struct stat st;
        if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = "cannot write " + zantroc::Shown_argument(target) + ": it is a directory";
            return false;
        }
        const std::size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        const std::size_t dot = base.rfind('.');
        const std::string suffix = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
        std::string name = dir + "." + base + ".XXXXXX" + suffix;
        const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
        if (fd < 0) {
            error = "cannot write " + zantroc::Shown_argument(target) + ": " + std::strerror(errno);
            return false;
        }
        // The mode a newly created file would have had.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        fd_ = fd;
        temp_ = name;
        return true;
    }

    ~Pending_file() { Discard(); }

    int fd() const { return fd_; }
    const std::string& temp() const { return temp_; }
    const std::string& target() const { return target_; }

    // Writes all of `data`; false with the reason on failure.
    bool Write(std::string_view data, std::string& error) { return Write_all(fd_, data, target_, error); }

    // Closes the temporary file (the data may also have been written by name).
    bool Close(std::string& error) {
        if (fd_ >= 0) {
            const int rc = close(fd_);
            fd_ = -1;
            if (rc != 0) {
                error = "cannot write " + zantroc::Shown_argument(target_) + ": " + std::strerror(errno);
                return false;
            }
        }
        return true;
    }

    // Closes it and renames it over the target.
    bool Commit(std::string& error) {
        if (!Close(error)) return false;
        if (rename(temp_.c_str(), target_.c_str()) != 0) {
            error = "cannot write " + zantroc::Shown_argument(target_) + ": " + std::strerror(errno);
            return false;
        }
        temp_.clear();
        return true;
    }

    // Removes the temporary file; the target stays as it was.
    void Discard() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (!temp_.empty()) unlink(temp_.c_str());
        temp_.clear();
    }

    static bool Write_all(int fd, std::string_view data, const std::string& what, std::string& error) {
        while (!data.empty()) {
            const ssize_t n = write(fd, data.data(), data.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                error = "cannot write " + zantroc::Shown_argument(what) + ": " + std::strerror(errno);
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    std::string target_, temp_;
    int fd_ = -1;
};

// The CSV of a record, written in pieces of about 64 KiB.
bool Write_csv(const zantroc::Scan_record& record, int fd, const std::string& what, std::string& error) {
    std::string chunk = zantroc::Csv_header_line();
    for (const zantroc::Scan_entry& x : record.entries) {
        chunk += zantroc::Csv_row(x);
        if (chunk.size() >= 65536) {
            if (!Pending_file::Write_all(fd, chunk, what, error)) return false;
            chunk.clear();
        }
    }
    return Pending_file::Write_all(fd, chunk, what, error);
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe must give an I/O error, not end the process silently.
    std::signal(SIGPIPE, SIG_IGN);
    zantroc::Fp_init();

    Options options;
    CLI::App app{"", Program};
    zantroc::Add_settings_options(app, options.settings);
    zantroc::Add_jobs_option(app, options.jobs);
    Add_file_options(app, options);
    zantroc::Set_up_program(app, Description, Footer, Version);
    if (const auto status = zantroc::Parse_command_line(app, argc, argv)) return *status;
    if (options.csv && options.map && *options.csv == *options.map)
        return zantroc::Report_usage_error(
            Program, "options --csv and --map name the same file '" + zantroc::Shown_argument(*options.csv) + "'");

    zantroc::Run_settings settings;
    try {
        settings = zantroc::Build_run_settings(options.settings);
    } catch (const zantroc::Run_error& e) {
        Report_error(e.what());
        return 1;
    }

    // The map and the CSV files: refused before the run when they cannot be
    // made, so that no run is wasted.
    const bool csv_to_stdout = options.csv && *options.csv == "-";
    zantroc::Scan_record record;
    Pending_file csv_file, map_file;
    if (options.map) {
#ifdef ZANTROC_HAVE_MAP
        record.min_nD = settings.min_nD;
        record.max_nD = settings.max_nD;
        record.min_E_inj = settings.min_E_inj;
        record.max_E_inj = settings.max_E_inj;
        if (record.Pairs_planned() == 0) {
            Report_file_error(zantroc::Q_map_refusal(record).value_or("no Q map: the scan has no pair"));
            return 1;
        }
#else
        Report_file_error("--map is not available: this zantroc-cli was built without Qt (ZANTROC_BUILD_GUI off)");
        return 1;
#endif
    }
    std::string file_error;
    if (options.csv && !csv_to_stdout && !csv_file.Create(*options.csv, file_error)) {
        Report_file_error(file_error);
        return 1;
    }
    if (options.map && !map_file.Create(*options.map, file_error)) {
        Report_file_error(file_error);
        return 1;
    }

    // With the CSV on standard output the lines go nowhere.
    std::optional<zantroc::Text_writer> nowhere;
    if (csv_to_stdout) {
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0) {
            Report_file_error(std::string("cannot open /dev/null: ") + std::strerror(errno));
            return 1;
        }
        nowhere.emplace(null_fd);
    }
    zantroc::Text_writer& out = nowhere ? *nowhere : zantroc::Console();

    zantroc::Calculation_control control;
    control.jobs = options.jobs;
    if (options.csv || options.map) control.record = &record;
    try {
        zantroc::CalculationClick(settings, out, control);
    } catch (const zantroc::Run_error& e) {
        // The lines written before the error stay on standard output; no CSV
        // and no map are written (the pending files go away with their
        // destructors, the targets untouched).
        const int code = out.Close();
        Report_error(e.what());
        if (code != 0 && e.kind() != zantroc::Error_kind::Io) Report_error(zantroc::Io_error_text(code));
        return 1;
    }
    const int code = out.Close();
    if (code != 0) {
        Report_error(zantroc::Io_error_text(code));
        return 1;
    }

    // Both files are made complete before either replaces its target.
    if (options.csv && !csv_to_stdout &&
        (!Write_csv(record, csv_file.fd(), csv_file.target(), file_error) || !csv_file.Close(file_error))) {
        Report_file_error(file_error);
        return 1;
    }
#ifdef ZANTROC_HAVE_MAP
    // Drawn last: the Qt application it needs lives only for the drawing.
    if (options.map && (!map_file.Close(file_error) ||
                        !zantroc::Write_q_map_file(record, map_file.temp(), zantroc::Q_map_format_for(*options.map),
                                                   file_error))) {
        Report_file_error(file_error);
        return 1;
    }
#endif
    if (options.csv && !csv_to_stdout && !csv_file.Commit(file_error)) {
        Report_file_error(file_error);
        return 1;
    }
    if (options.map && !map_file.Commit(file_error)) {
        Report_file_error(file_error);
        return 1;
    }
    if (csv_to_stdout && !Write_csv(record, 1, "the CSV to standard output", file_error)) {
        Report_file_error(file_error);
        return 1;
    }
    return 0;
}
