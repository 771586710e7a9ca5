// SPDX-License-Identifier: GPL-3.0-or-later
// zantroc-cli --csv and --map on real runs: the CSV read back against the
// solver called directly, the console lines unchanged, the files replaced only
// by a finished run, the errors, and the map file's format and size.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scan/run_settings.h"
#include "cli_runner.h"
#include "model/fp_env.h"
#include "model/fusion_products.h"
#include "model/solver.h"
#include "temp_folder.h"

namespace {

using zantroc_test::Run_cli;

using zantroc_test::Temp_folder;

using zantroc_test::Read_file;

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next line starts a program that may replace it. Binary mode keeps CR LF as given.
void Write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Lines of a CSV ended by CR LF; fields split on commas (the rows of a real
// run hold no quoted field).
std::vector<std::vector<std::string>> Csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    // This is the offset of the line being read. A text that ends with CR LF gives no extra empty
    // row, and an empty text gives no row at all.
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // A gtest ASSERT needs a function that returns void, so the failure is recorded here and
        // the loop is left by hand. Without that break, npos + 2 would wrap round to 1 and the
        // text would be read again from its second byte.
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // Starting with one empty field makes n commas give n + 1 fields: "a,,b" is three fields
        // and "a," is two. The empty columns of an unsolved point are therefore counted.
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == ',') fields.emplace_back();
            else fields.back() += c;
        }
        rows.push_back(fields);
        at = end + 2;
    }
    return rows;
}

// Comparing bits is stricter than comparing doubles: 0.0 and -0.0 differ, while a NaN equals
// another with the same bits.
std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

double Read_double(const std::string& field) {
    char* end = nullptr;
    const double d = std::strtod(field.c_str(), &end);
    // The end pointer on the terminator shows that the whole field was read as a number. An empty
    // field needs its own test, since strtod would leave the pointer on the terminator there too.
    EXPECT_TRUE(!field.empty() && *end == '\0') << "'" << field << "'";
    return d;
}

// Two densities by three energies, so six rows in the CSV. The loops that solve the same points
// below must keep these ranges.
const std::vector<std::string> Small_run = {"--nd-min", "15", "--nd-max", "16", "--einj-min", "60", "--einj-max", "62"};
// Its best point (n 15, e 61) is on the window's lowest density.
const std::string Small_run_note = zantroc_test::Cli_edge_note("nd-min");

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

// The big-endian 32-bit number at offset `at`.
std::uint32_t Be32(const std::string& s, std::size_t at) {
    // The first byte ends up highest: 00 00 03 e8 gives 3 * 256 + 232 = 1000. The cast matters
    // where char is signed, as a byte such as 0x89 would otherwise be extended with ones over the
    // bytes already read. The caller makes sure that four bytes exist at the offset.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Its calls are compiled only with ZANTROC_HAVE_MAP, hence the attribute.
[[maybe_unused]] void Expect_png_of_size(const std::string& png, std::uint32_t width, std::uint32_t height) {
    // Signature 8, chunk length 4, type 4, IHDR data 13 and CRC 4 make 33 bytes, which covers the
    // fixed offsets read below. A failure leaves this function only; the calling test goes on.
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(Be32(png, 8), 13u);  // the IHDR chunk comes first, 13 bytes long
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(Be32(png, 16), width);
    EXPECT_EQ(Be32(png, 20), height);
    // The closing chunk is 12 bytes, length, type and CRC, so its type starts 8 bytes from the
    // end. A file cut short fails here.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

// Nothing in the environment names a display or a platform: the program must
// choose the offscreen one itself.
void Forget_display() {
    // Run_program hands this process's environment to the program, so the change reaches it.
    // Nothing restores the variables afterwards.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
}

TEST(RecordCli, TheCsvOfARealRunIsTheSolversOutputToTheBit) {
    Forget_display();
    Temp_folder dir;
    Write_file(dir / "points.csv", "an older file\r\n");
    const auto plain = Run_cli(Small_run);
    ASSERT_EQ(plain.status, 0) << plain.err;
#ifdef ZANTROC_HAVE_MAP
    const auto r = Run_cli(With(Small_run, {"--csv", dir / "points.csv", "--map", dir / "map.png"}));
#else
    const auto r = Run_cli(With(Small_run, {"--csv", dir / "points.csv"}));
#endif
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, Small_run_note);
    EXPECT_EQ(r.out, plain.out);  // the console lines stay as they are
#ifdef ZANTROC_HAVE_MAP
    // The exact set of names also shows that no temporary file was left beside the results.
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"points.csv", "map.png"}));
    Expect_png_of_size(Read_file(dir / "map.png"), 1000, 750);
#else
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"points.csv"}));
#endif

    const std::string csv = Read_file(dir / "points.csv");
    const auto rows = Csv_rows(csv);
    // The header and 2 * 3 points. It is an ASSERT because the loops below index the rows up to 6.
    ASSERT_EQ(rows.size(), 7u);
    const std::vector<std::string> header = {"n",      "e",      "nD",  "E_inj_keV", "outcome", "detail", "Q",
                                             "E_equi", "Beta",   "Pfusion", "Pinput", "SHP",   "SNP",    "ne",
                                             "nT",     "nHe3",   "TDexpsp", "Tct",    "TDexp", "PfnDDm3", "PfnDTm3"};
    EXPECT_EQ(rows[0], header);

    // The same points, solved here.
    zantroc::Fp_init();
    zantroc::Run_settings s;
    zantroc::Reset(s, nullptr);
    std::set<std::string> outcomes;
    // Row 0 is the header. The index moves with the inner loop, so the rows are expected by
    // density, then by energy: n 16, e 61 is row 1 + 3 + 1 = 5.
    std::size_t row = 1;
    for (int n = 15; n <= 16; ++n) {
        for (int e = 60; e <= 62; ++e, ++row) {
            const auto& f = rows[row];
            // The columns are read up to index 20 below, so a short row must stop the test here.
            ASSERT_EQ(f.size(), header.size());
            const double nD = n * 1e19, E_inj = e * 1000.0;
            const zantroc::Solver_result x =
                zantroc::Reactor_operating_point(zantroc::Configuration_of(s), zantroc::Scaling_of(s), nD, E_inj, s.Rp, 5.0, s.He3_ratio);
            EXPECT_EQ(f[0], std::to_string(n));
            EXPECT_EQ(f[1], std::to_string(e));
            EXPECT_EQ(Bits(Read_double(f[2])), Bits(nD));
            EXPECT_EQ(f[3], std::to_string(10 * e));
            const zantroc::Operating_point& p = x.point;
            if (!p.Solved) {
                using O = zantroc::Solver_outcome;
                // The outcome and detail columns are joined with a slash to compare both at once;
                // nothing after the slash means an empty detail.
                const std::map<O, std::string> named = {
                    {O::Slowing_T, "slowing_down/MT/Ef_DD_T_eV"},
                    {O::Slowing_He3, "slowing_down/MHe3/Ef_DD_He3_eV"},
                    {O::Slowing_p_DD, "slowing_down/Mp/Ef_DD_p_eV"},
                    {O::Slowing_p_DHe3, "slowing_down/Mp/Ef_DHe3_p_eV"},
                    {O::Slowing_He4_DT, "slowing_down/MHe4/Ef_DD_He4_eV"},
                    {O::Slowing_He4_DHe3, "slowing_down/MHe4/Ef_DHe3_He4_eV"},
                    {O::Pfusion_bis, "pfusion_bis/"},
                    {O::Not_converged, "not_converged/"}};
                // An outcome absent from the table stops the test with a message, where at() would
                // throw.
                ASSERT_EQ(named.count(x.outcome), 1u);
                EXPECT_EQ(f[4] + "/" + f[5], named.at(x.outcome));
                for (std::size_t k = 6; k < f.size(); ++k) EXPECT_EQ(f[k], "") << header[k];
            } else {
                // The first limit exceeded, in the order SHP, SNP, Beta, is the one named: SHP
                // 2.1e6 with Beta 0.6 gives "SHP". A value equal to its limit is admitted.
                const char* limit = p.SHP > 2e6 ? "SHP" : p.SNP > 2e6 ? "SNP" : p.Beta > 0.5 ? "Beta" : nullptr;
                EXPECT_EQ(f[4], limit ? "over_limit" : "admitted");
                EXPECT_EQ(f[5], limit ? limit : "");
                // The quotient is taken in long double and then rounded. Where long double is
                // wider, dividing in double could differ in the last bit and fail the comparison.
                const double Q = static_cast<double>(static_cast<long double>(p.Pfusion) / p.Pinput);
                EXPECT_EQ(Bits(Read_double(f[6])), Bits(Q));
                // The order is that of header columns 7 to 20; a column added or moved must change
                // both lists and the count of 14.
                const double fields[] = {p.E_equi, p.Beta, p.Pfusion, p.Pinput,  p.SHP, p.SNP,     p.ne,
                                         p.nT,     p.nHe3, p.TDexpsp, p.Tct,     p.TDexp, p.PfnDDm3, p.PfnDTm3};
                for (std::size_t k = 0; k < 14; ++k)
                    EXPECT_EQ(Bits(Read_double(f[7 + k])), Bits(fields[k])) << header[7 + k] << " at " << n << "," << e;
            }
            outcomes.insert(f[4]);
        }
    }
    // The range is chosen to hold the three kinds a real run gives most.
    EXPECT_EQ(outcomes, (std::set<std::string>{"admitted", "over_limit", "not_converged"}));

    // "-": the same CSV on standard output, and nothing else there.
    const auto to_stdout = Run_cli(With(Small_run, {"--csv", "-"}));
    EXPECT_EQ(to_stdout.status, 0);
    EXPECT_EQ(to_stdout.err, Small_run_note);
    EXPECT_EQ(to_stdout.out, csv);
}

TEST(RecordCli, ARunWithNoPairGivesTheHeaderOnly) {
    Temp_folder dir;
    // The lowest density is above the highest, so the scan is empty. That is a normal end with
    // status 0, whereas asking for a map of such a range is an error, as the MapOfNoPair case
    // shows.
    const auto r = Run_cli({"--nd-min", "12", "--nd-max", "11", "--csv", dir / "none.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "End without any solution\r\n");
    EXPECT_EQ(Csv_rows(Read_file(dir / "none.csv")).size(), 1u);
}

// A run that ends with an error writes neither file, replaces no existing
// one and leaves no temporary file behind.
TEST(RecordCli, AFailedRunLeavesTheFilesAsTheyWere) {
    Forget_display();
    Temp_folder dir;
    Write_file(dir / "a.csv", "old csv");
    Write_file(dir / "a.png", "old map");
    // nD = 0: a division by zero after the density line.
#ifdef ZANTROC_HAVE_MAP
    const auto r = Run_cli({"--nd-min", "0", "--nd-max", "0", "--einj-min", "15", "--einj-max", "16", "--csv",
                            dir / "a.csv", "--map", dir / "a.png"});
#else
    const auto r = Run_cli({"--nd-min", "0", "--nd-max", "0", "--einj-min", "15", "--einj-max", "16", "--csv",
                            dir / "a.csv"});
#endif
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so the message must stand alone there. It names the
    // pair both by its indices and in units: e 15 is 150 keV.
    EXPECT_EQ(r.err, "zantroc-cli: the run stopped at n 0, e 15 (nD 0 m^-3, E_inj 150 keV): "
                     "Division par zéro en virgule flottante.\n");
    EXPECT_EQ(Read_file(dir / "a.csv"), "old csv");
    EXPECT_EQ(Read_file(dir / "a.png"), "old map");
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"a.csv", "a.png"}));

    // With "-": no CSV on standard output either.
    const auto dash = Run_cli({"--nd-min", "0", "--nd-max", "0", "--einj-min", "15", "--einj-max", "16", "--csv", "-"});
    EXPECT_EQ(dash.status, 1);
    // Rows cannot be sent out as they are solved: a run that fails later must have written none of
    // them.
    EXPECT_EQ(dash.out, "");
}

struct File_error_case {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's directory
    int status;
    std::string message;  // part of standard error
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the type.
void PrintTo(const File_error_case& c, std::ostream* os) { *os << c.name; }

class RecordCliError : public testing::TestWithParam<File_error_case> {};

// Each is refused before the run: nothing on standard output, no file made.
TEST_P(RecordCliError, RefusedBeforeTheRun) {
    Temp_folder dir;
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        // Only the first "@" of an argument is replaced, so a case can hold one per argument, and
        // one in its message.
        if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, dir.path());
        args.push_back(a);
    }
    std::string message = GetParam().message;
    if (const auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, dir.path());
    const auto r = Run_cli(args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // For the case that names the directory itself, this also shows that nothing was put inside
    // it.
    EXPECT_TRUE(dir.Files().empty());
}

// Status 2 is for a wrong command line, 1 for a request that cannot be carried out. The "-" and
// same-file cases are outside the #ifdef, so a program without the map must still report those
// usage errors rather than that --map is not available.
const File_error_case File_errors[] = {
        File_error_case{"CsvInAMissingDirectory", {"--csv", "@/missing/a.csv"}, 1,
                        "zantroc-cli: cannot write @/missing/a.csv: Fichier introuvable\n"},
        File_error_case{"CsvOntoADirectory", {"--csv", "@"}, 1, "zantroc-cli: cannot write @: it is a directory\n"},
        File_error_case{"CsvWithoutName", {"--csv"}, 2, "option --csv needs a value"},
        File_error_case{"CsvEmptyName", {"--csv", ""}, 2, "option --csv needs a file name"},
        File_error_case{"MapToStandardOutput", {"--map", "-"}, 2, "option --map needs a file name"},
        File_error_case{"SameFileTwice", {"--csv", "@/x", "--map", "@/x"}, 2, "name the same file"},
#ifdef ZANTROC_HAVE_MAP
        File_error_case{"MapInAMissingDirectory", {"--map", "@/missing/a.png"}, 1,
                        "zantroc-cli: cannot write @/missing/a.png: Fichier introuvable\n"},
        File_error_case{"MapOfNoPair",
                        {"--nd-min", "20", "--nd-max", "10", "--map", "@/a.png", "--csv", "@/a.csv"},
                        1,
                        "zantroc-cli: no Q map: the ranges hold no (nD, E_inj) pair (nD 20 to 10, E_inj 15 to 70)\n"}
#else
        File_error_case{"MapWithoutQt", {"--map", "@/a.png"}, 1, "--map is not available"}
#endif
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordCliError, testing::ValuesIn(File_errors),
    [](const testing::TestParamInfo<File_error_case>& i) { return std::string(i.param.name); });

#ifdef ZANTROC_HAVE_MAP
// Drawn offscreen even when a display is named that cannot be reached.
TEST(RecordCli, AMapNamedPdfIsAPdf) {
    Forget_display();
    // The platform variable stays unset, so a program that turned to the named display would fail
    // to open it.
    setenv("DISPLAY", ":987", 1);
    Temp_folder dir;
    const auto r = Run_cli({"--nd-min", "15", "--nd-max", "15", "--einj-min", "61", "--einj-max", "61", "--map",
                            dir / "one.PDF"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The single pair lies on every bound of its ranges, yet no edge note is expected, unlike for
    // Small_run.
    EXPECT_EQ(r.err, "");
    const std::string pdf = Read_file(dir / "one.PDF");
    // The upper-case ending must choose the format as the lower-case one would. The end marker is
    // searched for rather than read at a fixed place, since a line end may follow it.
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    EXPECT_EQ(dir.Files(), (std::set<std::string>{"one.PDF"}));
}
#endif

}  // namespace
