// zantroc-cli: runs one Calculation without the dialog and writes its lines,
// exactly as the console shows them (CR LF line ends), to standard output.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/console_writer.h"
#include "app/run_settings.h"
#include "model/errors.h"
#include "model/fp_env.h"
#include "scan/calculation.h"

namespace {

constexpr const char* Program = "zantroc-cli";
constexpr const char* Version = "zantroc-cli 1.1";

constexpr const char* Usage_text =
    "Usage: zantroc-cli [--rp-dm N] [--configuration WR|SP] [--scaling Kovrizhnikh|Bohm]\n"
    "                   [--nd-min N] [--nd-max N] [--einj-min N] [--einj-max N] [--he3 N]\n"
    "                   [--jobs N]\n"
    "       zantroc-cli --help | --version\n"
    "\n"
    "Runs one Calculation from the start-up settings (Rp 45 dm, WR, Kovrizhnikh,\n"
    "nD 10 to 20, E_inj 15 to 70, He3 0) changed by the options, and writes its\n"
    "lines to standard output with CR LF line ends.\n"
    "\n"
    "  --rp-dm N            pipe radius in dm (0 to 255)\n"
    "  --configuration C    WR (whole reactor: E_inj 30 to 70) or\n"
    "                       SP (straight pipes only: E_inj 250 to 300)\n"
    "  --scaling S          Kovrizhnikh or Bohm\n"
    "  --nd-min N, --nd-max N\n"
    "                       density range, in 1e19 m^-3 (0 to 255)\n"
    "  --einj-min N, --einj-max N\n"
    "                       injection energy range, in 10 keV (0 to 65535)\n"
    "  --he3 N              He3 added, in thousandths of nD (0 to 255)\n"
    "  --jobs N             threads that solve points (0: every core)\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "\n"
    "The configuration is applied first, then the scaling, then the numbers.\n"
    "Exit status: 0 a finished run (with or without a solution), 1 an error that\n"
    "ended the run (its text on standard error), 2 a malformed command line.\n";

struct Usage_error {
    std::string text;
};

// A number as a box reads its text: leading blanks, one optional sign, then
// decimal digits, within the signed 32-bit range. Anything else is refused.
std::optional<std::int32_t> Read_number(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    if (i == t.size()) return std::nullopt;
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        if (v > 2147483648LL) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

struct Options {
    std::optional<std::string> configuration, scaling;
    std::optional<std::int32_t> rp_dm, nd_min, nd_max, einj_min, einj_max, he3;
    unsigned jobs = 0;
    bool help = false, version = false;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") { o.help = true; continue; }
        if (arg == "--version") { o.version = true; continue; }

        std::optional<std::int32_t>* number = nullptr;
        if (arg == "--rp-dm") number = &o.rp_dm;
        else if (arg == "--nd-min") number = &o.nd_min;
        else if (arg == "--nd-max") number = &o.nd_max;
        else if (arg == "--einj-min") number = &o.einj_min;
        else if (arg == "--einj-max") number = &o.einj_max;
        else if (arg == "--he3") number = &o.he3;
        else if (arg != "--configuration" && arg != "--scaling" && arg != "--jobs")
            throw Usage_error{"unknown option '" + std::string(arg) + "'"};

        if (i + 1 >= argc) throw Usage_error{"option " + std::string(arg) + " needs a value"};
        const std::string_view value = argv[++i];

        if (number) {
            const auto v = Read_number(value);
            if (!v) throw Usage_error{"option " + std::string(arg) + ": '" + std::string(value) +
                                      "' is not a whole number"};
            *number = *v;
        } else if (arg == "--configuration") {
            if (value != "WR" && value != "SP")
                throw Usage_error{"option --configuration: '" + std::string(value) + "' is not WR or SP"};
            o.configuration = std::string(value);
        } else if (arg == "--scaling") {
            if (value != "Kovrizhnikh" && value != "Bohm")
                throw Usage_error{"option --scaling: '" + std::string(value) + "' is not Kovrizhnikh or Bohm"};
            o.scaling = std::string(value);
        } else {  // --jobs
            const auto v = Read_number(value);
            if (!v || *v < 0)
                throw Usage_error{"option --jobs: '" + std::string(value) + "' is not a whole number of 0 or more"};
            o.jobs = static_cast<unsigned>(*v);
        }
    }
    return o;
}

// Applies the options to the start-up settings: the configuration, then the
// scaling, then the numbers as if each had been typed into its box.
void Apply(const Options& o, zantroc::Run_settings& s) {
    zantroc::Reset(s, nullptr);
    if (o.configuration) {
        if (*o.configuration == "SP") zantroc::Select_straight_pipes(s, nullptr);
        else zantroc::Select_whole_reactor(s, nullptr);
    }
    if (o.scaling) zantroc::Select_scaling(s, *o.scaling);
    if (o.rp_dm) zantroc::Take_radius(s, *o.rp_dm);
    if (o.nd_min) zantroc::Take_min_nD(s, *o.nd_min);
    if (o.nd_max) zantroc::Take_max_nD(s, *o.nd_max);
    if (o.einj_min) zantroc::Take_min_E_inj(s, *o.einj_min);
    if (o.einj_max) zantroc::Take_max_E_inj(s, *o.einj_max);
    if (o.he3) zantroc::Take_He3(s, *o.he3);
}

void Report_error(const std::string& text) { std::fprintf(stderr, "%s.\n", text.c_str()); }

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe must give an I/O error, not end the process silently.
    std::signal(SIGPIPE, SIG_IGN);
    zantroc::Fp_init();

    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const Usage_error& e) {
        std::fprintf(stderr, "%s: %s (try '%s --help')\n", Program, e.text.c_str(), Program);
        return 2;
    }
    if (options.help) {
        std::fputs(Usage_text, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.version) {
        std::printf("%s\n", Version);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    zantroc::Run_settings settings;
    try {
        Apply(options, settings);
    } catch (const zantroc::Run_error& e) {
        Report_error(e.what());
        return 1;
    }

    zantroc::Calculation_control control;
    control.jobs = options.jobs;
    try {
        zantroc::CalculationClick(settings, zantroc::Console(), control);
    } catch (const zantroc::Run_error& e) {
        // The lines written before the error stay on standard output.
        const int code = zantroc::Console().Close();
        Report_error(e.what());
        if (code != 0 && e.kind() != zantroc::Error_kind::Io) Report_error(zantroc::Io_error_text(code));
        return 1;
    }
    const int code = zantroc::Console().Close();
    if (code != 0) {
        Report_error(zantroc::Io_error_text(code));
        return 1;
    }
    return 0;
}
