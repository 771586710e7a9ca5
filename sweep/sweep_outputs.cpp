#include "sweep/sweep_outputs.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/argument_text.h"
#include "io/output_file.h"
#include "io/write_all.h"
#include "map/map_module.h"
#include "study/sweep_csv.h"
#include "sweep/study_file.h"

namespace zantroc {

namespace {

std::string Setting_text(const Settings_values& v, const Settings_option& s) { return Given_text(v, s).value_or(""); }

// What identifies the study: the program, every option as typed, the
// columns. A model parameter given at its default changes no byte and is
// recorded as not given; one fixed off its default is recorded as its
// option, although its column is that of an axis.
Study_record Record_of(const Sweep_options& o, const char* version) {
    Study_record r;
    r.entries.emplace_back("version", version);
    const std::size_t swept = o.axes.size() - o.fixed_columns;
    for (const Settings_option& s : Settings_options()) {
        std::string text = Setting_text(o.fixed, s);
        if (s.parameter) {
            Model_parameters m;
            if (!text.empty() && Set_parameter(m, *s.parameter, text) && Is_default(m, *s.parameter)) text.clear();
            for (std::size_t k = swept; k < o.axes.size(); ++k)
                if (o.axes[k].name == s.name) text = o.axes[k].text;
        }
        r.entries.emplace_back("--" + std::string(s.name), text);
    }
    for (std::size_t k = 0; k < swept; ++k) r.entries.emplace_back("--sweep " + o.axes[k].name, o.axes[k].text);
    auto column = [&r](std::string_view name, std::string_view unit) {
        r.entries.emplace_back("column", unit.empty() ? std::string(name) : std::string(name) + " (" + std::string(unit) + ")");
    };
    for (const Sweep_axis& a : o.axes) column(a.name, Find_settings_option(a.name)->unit);
    for (const Column& c : Sweep_result_column_table()) column(c.name, c.unit);
    return r;
}

// The swept settings as the plot names them.
std::vector<Sweep_plot_setting> Plot_settings(const Sweep_options& o) {
    std::vector<Sweep_plot_setting> settings;
    for (const Sweep_axis& a : o.axes) {
        const Settings_option& option = *Find_settings_option(a.name);
        // A number and a model parameter are drawn at their values; a word
        // names a curve.
        const bool numeric = option.number != nullptr || option.parameter != nullptr;
        settings.push_back({a.name, std::string(option.quantity), std::string(option.unit), numeric, a.values});
    }
    return settings;
}

std::vector<Sweep_plot_column> Plot_columns() {
    std::vector<Sweep_plot_column> columns;
    for (const Column& c : Sweep_result_column_table()) columns.push_back({std::string(c.name), std::string(c.unit)});
    return columns;
}

// What the plot keeps of the study's rows: a few numbers a row.
Sweep_plot_builder Plot_builder(const Sweep_options& o) {
    std::string title;
    for (const Settings_option& s : Settings_options()) {
        const std::string v = Setting_text(o.fixed, s);
        if (!v.empty()) title += "--" + std::string(s.name) + "=" + v + " ";
    }
    for (const Sweep_axis& a : o.axes) title += "--sweep " + a.name + "=" + a.text + " ";
    return Sweep_plot_builder(title, Plot_settings(o), Plot_columns(), o.plot_x, o.plot_y);
}

}  // namespace

struct Sweep_outputs::Parts {
    std::unique_ptr<Study_file> study;  // a regular file
    Output_file device;                 // a device or a FIFO, written in place
    int stream_fd = -1;                 // standard output or the device
    std::string stream_name;            // for its errors
    const Map_module_entries* drawing = nullptr;
    std::optional<Map_application> qt;
    Output_file plot_file;
    std::optional<Sweep_plot_builder> plot;
};

Sweep_outputs::Sweep_outputs(const Sweep_options& o) : o_(o) {}

Sweep_outputs::~Sweep_outputs() = default;

Expected<> Sweep_outputs::Check_plot(const Sweep_options& o) {
    if (!o.plot) return {};
    return Sweep_plot_builder::Check(Plot_settings(o), Plot_columns(), o.plot_x, o.plot_y);
}

Expected<std::unique_ptr<Sweep_outputs>> Sweep_outputs::Open(const Sweep_options& o, std::uint64_t combinations,
                                                             const char* version) {
    std::unique_ptr<Sweep_outputs> out(new Sweep_outputs(o));
    out->parts_ = std::make_unique<Parts>();
    // The plot first: a plot that cannot be drawn leaves no study begun.
    if (auto plot = out->Open_plot(); !plot) return Failure{plot.error()};
    if (auto csv = out->Open_csv(combinations, version); !csv) return Failure{csv.error()};
    return out;
}

Expected<> Sweep_outputs::Open_plot() {
    if (!o_.plot) return {};
    if (!Map_module_built())
        return Fail("--plot is not available: this zantroc-sweep was built without Qt (ZANTROC_BUILD_GUI off)");
    // Loaded now, and its Qt platform started, so that a module or a
    // platform that fails ends the sweep before any point is solved.
    auto drawing = Load_map_module();
    if (!drawing) return Fail("cannot draw the plot: " + drawing.error());
    Parts& p = *parts_;
    p.drawing = *drawing;
    p.qt.emplace(*p.drawing, "zantroc-sweep", &Remove_temporaries);
    if (auto opened = p.plot_file.Open(*o_.plot); !opened) return opened;
    p.plot.emplace(Plot_builder(o_));
    return {};
}

Expected<> Sweep_outputs::Open_csv(std::uint64_t combinations, const char* version) {
    Parts& p = *parts_;
    const std::string shown = Shown_argument(o_.csv);
    struct stat st;
    const bool special = stat(o_.csv.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    // A name of standard output (/dev/stdout, even when it goes to a file)
    // is standard output.
    if (o_.csv == "-" || Names_descriptor(o_.csv, 1)) {
        if (o_.resume) return Fail("cannot resume " + shown + ": it is standard output");
        p.stream_fd = 1;
        p.stream_name = o_.csv == "-" ? "the CSV to standard output" : shown;
    } else if (special) {
        if (o_.resume) return Fail("cannot resume " + shown + ": it is not a regular file");
        if (auto opened = p.device.Open(o_.csv); !opened) return opened;
        p.stream_fd = p.device.fd();
        p.stream_name = shown;
    } else {
        auto study = Study_file::Open(o_.csv, Record_of(o_, version), o_.axes, combinations, o_.resume);
        if (!study) return Failure{study.error()};
        p.study = std::move(*study);
        first_ = p.study->Rows_kept();
        if (!p.plot) return {};
        std::uint64_t row = 0;
        return p.study->Read_kept_rows([&p, &row](std::string_view line) {
            if (auto f = Split_csv_line(line)) p.plot->Add(row, *f);
            ++row;
        });
    }
    if (auto w = Write_all(p.stream_fd, Sweep_csv_header(o_.axes)); !w)
        return Fail("cannot write " + p.stream_name + ": " + w.error());
    return {};
}

Expected<> Sweep_outputs::Row(std::uint64_t c, const Combination_result& r) {
    Parts& p = *parts_;
    const std::string row = Sweep_csv_row(Combination_values(o_.axes, c), r);
    if (p.study) {
        if (auto a = p.study->Append(row); !a) return a;
    } else if (auto w = Write_all(p.stream_fd, row); !w) {
        return Fail("cannot write " + p.stream_name + ": " + w.error());
    }
    if (p.plot) p.plot->Add(c, *Split_csv_line(std::string_view(row).substr(0, row.size() - 2)));
    return {};
}

// The picture is drawn into memory and written from there, so that a write
// that fails is told as the plot's file's own error, not the drawing
// library's.
Expected<> Sweep_outputs::Draw_plot() {
    Parts& p = *parts_;
    const int memory = memfd_create("zantroc-sweep-plot", MFD_CLOEXEC);
    if (memory < 0) return Fail("cannot draw the plot: " + std::string(std::strerror(errno)));
    std::string why, bytes;
    const bool drawn = p.drawing->write_sweep_plot_file(p.plot->Take(), "/proc/self/fd/" + std::to_string(memory),
                                                        Q_map_format_for(*o_.plot), why);
    char buf[65536];
    while (drawn) {
        const ssize_t n = pread(memory, buf, sizeof buf, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(memory);
    if (!drawn || bytes.empty()) return Fail("cannot write " + Shown_argument(*o_.plot) + ": the plot could not be drawn");
    return p.plot_file.Write(bytes);
}

Expected<> Sweep_outputs::Finish() {
    Parts& p = *parts_;
    if (p.stream_fd >= 0 && p.stream_fd != 1)
        if (auto done = p.device.Finish(); !done) return done;
    if (o_.plot) {
        if (auto drawn = Draw_plot(); !drawn) return drawn;
        if (auto done = p.plot_file.Finish(); !done) return done;
    }
    // Both complete before either replaces its file.
    const Signals_deferred hold;
    if (p.study)
        if (auto done = p.study->Finish(); !done) return done;
    if (o_.plot)
        if (auto done = p.plot_file.Commit(); !done) return done;
    return {};
}

}  // namespace zantroc
