// SPDX-License-Identifier: GPL-3.0-or-later
#include "sweep/sweep_outputs.h"

#include <sys/stat.h>

#include "io/argument_text.h"
#include "io/output_file.h"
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
    return Sweep_plot_builder(title, Plot_settings(o), Plot_columns(), o.plot_x, o.plot_y,
                              o.fixed.configuration.value_or(""));
}

}  // namespace

struct Sweep_outputs::Parts {
    std::unique_ptr<Output_bundle> files;  // the plot; the CSV when it is no study file
    std::unique_ptr<Study_file> study;     // a regular file
    std::optional<Sweep_plot_builder> plot;
};

Sweep_outputs::Sweep_outputs(const Sweep_options& o) : o_(o) {}

Sweep_outputs::~Sweep_outputs() = default;

Expected<> Sweep_outputs::Check_plot(const Sweep_options& o) {
    if (!o.out.picture) return {};
    return Sweep_plot_builder::Check(Plot_settings(o), Plot_columns(), o.plot_x, o.plot_y);
}

Expected<std::unique_ptr<Sweep_outputs>> Sweep_outputs::Open(const Sweep_options& o, std::uint64_t combinations,
                                                             const char* version) {
    std::unique_ptr<Sweep_outputs> out(new Sweep_outputs(o));
    out->parts_ = std::make_unique<Parts>();
    if (auto files = out->Open_files(combinations, version); !files) return Failure{files.failure()};
    return out;
}

// The plot first: a plot that cannot be drawn leaves no study begun.
Expected<> Sweep_outputs::Open_files(std::uint64_t combinations, const char* version) {
    Parts& p = *parts_;
    const std::string csv = o_.Csv(), shown = Shown_argument(csv);
    struct stat st;
    const bool special = stat(csv.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    // A name of standard output (/dev/stdout, even when it goes to a file)
    // is standard output.
    const bool to_stdout = csv == "-" || Names_descriptor(csv, 1);
    if (o_.resume && to_stdout) return Fail("cannot resume " + shown + ": it is standard output");
    if (o_.resume && special) return Fail("cannot resume " + shown + ": it is not a regular file");
    Output_bundle::Asked asked = o_.out;
    asked.csv = to_stdout ? std::optional<std::string>("-") : special ? std::optional<std::string>(csv) : std::nullopt;
    auto files = Output_bundle::Open(asked, "zantroc-sweep", "--plot");
    if (!files) return Failure{files.failure()};
    p.files = std::move(*files);
    if (o_.out.picture) p.plot.emplace(Plot_builder(o_));
    if (Csv_writer* stream = p.files->Csv()) try {
            // The header at once, so that a stream that takes nothing is
            // refused before the first point.
            stream->Put(Sweep_csv_header(o_.axes));
            stream->Flush();
            return {};
        } catch (const Csv_write_error& e) {
            return Fail(e.text);
        }
    auto study = Study_file::Open(csv, Record_of(o_, version), o_.axes, combinations, o_.resume);
    if (!study) return Failure{study.failure()};
    p.study = std::move(*study);
    first_ = p.study->Rows_kept();
    if (!p.plot) return {};
    std::uint64_t row = 0;
    return p.study->Read_kept_rows([&p, &row](std::string_view line) {
        if (auto f = Split_csv_line(line)) p.plot->Add(row, *f);
        ++row;
    });
}

Expected<> Sweep_outputs::Row(std::uint64_t c, const Combination_result& r) {
    Parts& p = *parts_;
    const std::string row = Sweep_csv_row(Combination_values(o_.axes, c), r);
    if (p.study) {
        if (auto a = p.study->Append(row); !a) return a;
    } else {
        // A row a combination: a device sees each as it completes.
        try {
            p.files->Csv()->Put(row);
            p.files->Csv()->Flush();
        } catch (const Csv_write_error& e) {
            return Fail(e.text);
        }
    }
    if (p.plot) p.plot->Add(c, *Split_csv_line(std::string_view(row).substr(0, row.size() - 2)));
    return {};
}

Progress_line* Sweep_outputs::Progress() { return parts_->files->Progress(); }

Expected<> Sweep_outputs::Finish() {
    Parts& p = *parts_;
    std::optional<std::string> picture;
    if (p.plot) {
        auto drawn = p.files->Drawing()->draw_sweep_plot(p.plot->Take(), Q_map_format_for(*o_.out.picture));
        if (!drawn) return Fail("cannot write " + Shown_argument(*o_.out.picture) + ": " + drawn.error());
        picture = std::move(*drawn);
    }
    if (auto done = p.files->Complete(picture); !done) return done;
    if (!p.study) return p.files->Commit();
    // All complete before any replaces its file.
    const Signals_deferred hold;
    if (auto done = p.study->Finish(); !done) return done;
    return p.files->Commit();
}

}  // namespace zantroc
