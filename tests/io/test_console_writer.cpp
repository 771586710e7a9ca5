// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the console text writer: the number formats, the two flush modes,
// taking the stream and the I/O errors.
//
// Every expected field below is worked out from the formatting rules: the exact
// value of the argument (a double or a constructed long double), its 18
// significant digits (17 decimal places for a fixed value below 10) rounded to
// nearest-even, then half-up rounding at the last shown place.
#include "io/console_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "io/c_format.h"
#include "io/io_errors.h"
#include "io/write_all.h"
#include "model/errors.h"
#include "numeric_locale.h"

using zantroc::Format_fixed;
using zantroc::Format_integer;
using zantroc::Format_scientific;
using zantroc::Run_error;
using zantroc::Text_writer;

// ---------------------------------------------------------------------------
// write(2) spy: the test program is linked with --wrap=write, so every write of
// the writer passes through here. Only the watched descriptor is recorded; the
// script can make its next writes fail, be interrupted or come up short.

namespace {

struct Scripted_write {
    enum Kind { Fail, Interrupt, Short } kind;
    int value;  // errno for Fail, bytes accepted for Short
};

struct Write_spy {
    int fd = -1;
    std::vector<std::string> calls;  // the bytes asked for, one entry per system write
    std::string delivered;           // the bytes the descriptor accepted
    std::deque<Scripted_write> script;
};

Write_spy spy;

}  // namespace

extern "C" ssize_t __real_write(int fd, const void* buf, size_t n);

extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t n) {
    if (fd != spy.fd) return __real_write(fd, buf, n);
    const char* p = static_cast<const char*>(buf);
    spy.calls.emplace_back(p, n);
    std::size_t ask = n;
    if (!spy.script.empty()) {
        const Scripted_write s = spy.script.front();
        spy.script.pop_front();
        if (s.kind == Scripted_write::Fail) {
            errno = s.value;
            return -1;
        }
        if (s.kind == Scripted_write::Interrupt) {
            errno = EINTR;
            return -1;
        }
        ask = static_cast<std::size_t>(s.value);
    }
    const ssize_t r = __real_write(fd, buf, ask);
    if (r > 0) spy.delivered.append(p, static_cast<std::size_t>(r));
    return r;
}

namespace {

// ---------------------------------------------------------------------------
// Helpers

// A long double from its 64-bit mantissa and a power of two (exact).
long double Ext(std::uint64_t mantissa, int power) { return std::ldexp(static_cast<long double>(mantissa), power); }

// Reads what is in a pipe now, without waiting.
std::string Drain(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buf[512];
    for (;;) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    ::fcntl(fd, F_SETFL, flags);
    return out;
}

struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int p[2];
        if (::pipe(p) == 0) {
            r = p[0];
            w = p[1];
        }
    }
    ~Pipe() {
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
    }
};

// Runs f, which must raise the I/O error of number code with the given text.
void Expect_io_error(const std::function<void()>& f, int code, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "no I/O error raised, expected " << code;
    } catch (const Run_error& e) {
        EXPECT_EQ(e.kind(), zantroc::Error_kind::Io);
        EXPECT_EQ(e.io_code(), code);
        EXPECT_EQ(std::string(e.what()), text);
    }
}

class Writer_test : public ::testing::Test {
protected:
    void SetUp() override { spy = Write_spy{}; }
    void TearDown() override { spy = Write_spy{}; }
};

// ---------------------------------------------------------------------------
// Constructed long doubles whose rounding depends on the first reduction to 18
// significant digits (or 17 decimal places).

// M / 2^63 with M = floor(1.235 * 2^63) = 11390864465515648122 (remainder
// 0.88): 1.235 - 9.5e-20, below 1.235. Its 18 digits are 1.23500000000000000,
// so half up at 3 digits gives 1.24 (the exact value would give 1.23).
const long double just_below_1_235 = Ext(UINT64_C(11390864465515648122), -63);

// M / 2^70 with M = floor(2^70 / 80) - 1180: 0.0125 - 1.0e-18
// (0.0124999999999999989998...). To 17 decimal places it is 0.01250000000000000
// (fixed, 3 decimals: 0.013); to 18 significant digits it is
// 1.24999999999999999e-2 (scientific, 2 digits: 1.2).
const long double just_below_0_0125 = Ext(UINT64_C(14757395258967640112), -70);

// ---------------------------------------------------------------------------
// Formats

TEST(ConsoleFormat, ConstructedValuesLieBelowTheirDecimal) {
    // Guards the derivations above: M * 1000 < 1235 * 2^63 and M * 80 < 2^70.
    __extension__ typedef unsigned __int128 u128;
    EXPECT_LT(static_cast<u128>(UINT64_C(11390864465515648122)) * 1000, static_cast<u128>(1235) << 63);
    EXPECT_GT(static_cast<u128>(UINT64_C(11390864465515648123)) * 1000, static_cast<u128>(1235) << 63);
    EXPECT_LT(static_cast<u128>(UINT64_C(14757395258967640112)) * 80, static_cast<u128>(1) << 70);
}

struct Sci_case {
    long double x;
    int w;
    const char* out;
    const char* why;
};

std::vector<Sci_case> Scientific_cases() {
    const long double two_120 = 0x1p120L;
    return {
        {1e19, 11, " 1.00E+0019", "3 digits in width 11"},
        {1e19, 12, " 1.000E+0019", "one digit more in width 12"},
        {-0.25, 11, "-2.50E-0001", "negative value and exponent"},
        {0.0, 11, " 0.00E+0000", "zero"},
        {-0.0, 11, "-0.00E+0000", "negative zero keeps its sign"},
        {2e6, 11, " 2.00E+0006", ""},
        {9.96, 10, " 1.0E+0001", "carry into the exponent"},
        {-9.96, 10, "-1.0E+0001", "carry, negative"},
        {99.96, 10, " 1.0E+0002", "9.99599999999999937e1: carry"},
        {0.0996, 10, " 1.0E-0001", "9.95999999999999941e-2: exponent -2 becomes -1"},
        {0.996, 10, " 1.0E+0000", "9.95999999999999996e-1: exponent -1 becomes +0"},
        {0.125, 10, " 1.3E-0001", "exact half rounds up, not to even"},
        {2.675, 11, " 2.67E+0000", "the double lies below 2.675"},
        {1e19, 9, " 1.0E+0019", "width below 10 gives 10 characters"},
        {1.5, 0, " 1.5E+0000", "width 0"},
        {-1.5, -3, "-1.5E+0000", "negative width"},
        {1.5, 30, "     1.50000000000000000E+0000", "18 digits at most, blanks in front"},
        {1.0L / 3, 26, " 3.33333333333333333E-0001", "18 digits of the long double 1/3"},
        {static_cast<long double>(UINT64_C(1000000000000000005)), 26, " 1.00000000000000000E+0018",
         "19th digit an exact 5: tie to even, down"},
        {static_cast<long double>(UINT64_C(1000000000000000015)), 26, " 1.00000000000000002E+0018",
         "19th digit an exact 5: tie to even, up"},
        {just_below_1_235, 11, " 1.24E+0000", "decision on the 18 digits 1.23500000000000000"},
        {just_below_0_0125, 10, " 1.2E-0002", "18 digits 1.24999999999999999e-2"},
        {std::numeric_limits<long double>::max(), 11, " 1.19E+4932", "four exponent digits"},
        {std::numeric_limits<long double>::denorm_min(), 11, " 3.65E-4951", "3.6451995...e-4951"},
        {two_120, 5, " 1.3E+0036", ""},
    };
}

TEST(ConsoleFormat, Scientific) {
    for (const Sci_case& c : Scientific_cases())
        EXPECT_EQ(Format_scientific(c.x, c.w), c.out) << c.why << " (w " << c.w << ")";
}

struct Fixed_case {
    long double x;
    int w;
    int d;
    std::string out;
    const char* why;
};

std::vector<Fixed_case> Fixed_cases() {
    const long double two_120 = 0x1p120L;
    const long double below_two_120 = two_120 - 0x1p56L;  // the long double just below 2^120
    return {
        {4.5, 4, 2, "4.50", ""},
        {-0.5, 5, 2, "-0.50", ""},
        {0.25, 5, 1, "  0.3", "exact half rounds up"},
        {0.15, 4, 1, " 0.1", "the double lies below 0.15"},
        {2.5, 2, 0, " 3", "half up, not to even"},
        {3.5, 1, 0, "4", ""},
        {0.5, 0, 0, "1", ""},
        {-2.5, 3, 0, " -3", ""},
        {0.125, 1, 2, "0.13", "half up, not to even"},
        {12.5, 2, 1, "12.5", "wider than w: not cut"},
        {9.96, 4, 1, "10.0", "carry adds an integer digit"},
        {0.0, 5, 3, "0.000", ""},
        {-0.0, 5, 2, "-0.00", "negative zero"},
        {-0.04, 1, 1, "-0.0", "rounds to zero, keeps the sign"},
        {2.675, 1, 2, "2.67", "the double lies below 2.675"},
        {9.995, 1, 2, "9.99", "the double lies below 9.995"},
        {4.5, -1, 1, "4.5", "negative width"},
        {0.5, 1, -1, "1", "negative decimals: as 0"},
        {0.1, 1, 20, "0.10000000000000001000", "17 places, then zeros"},
        {10.1, 1, 20, "10.09999999999999960000", "18 significant digits, then zeros"},
        {10.1, 1, 15, "10.100000000000000", "carry through fifteen 9s"},
        {10.0L - 0x1p-60L, 1, 2, "10.00", "17 places give 10.00000000000000000"},
        {1e30, 1, 1, "1000000000000000020000000000000.0", "1.00000000000000002e30, then zeros"},
        {static_cast<long double>(UINT64_C(1000000000000000005)), 1, 0, "1000000000000000000", "tie to even, down"},
        {static_cast<long double>(UINT64_C(1000000000000000015)), 1, 0, "1000000000000000020", "tie to even, up"},
        {static_cast<long double>(UINT64_C(9999999999999999995)), 1, 0, "10000000000000000000",
         "tie to even carries to 1e19"},
        {just_below_1_235, 4, 2, "1.24", "decision on 1.23500000000000000"},
        {just_below_0_0125, 1, 3, "0.013", "decision on 0.01250000000000000"},
        {below_two_120, 1, 2, "132922799578491587" + std::string(19, '0') + ".00", "still fixed below 2^120"},
        {two_120, 5, 2, " 1.3E+0036", "2^120 switches to scientific"},
        {-two_120, 12, 7, "-1.329E+0036", "scientific in width 12, decimals ignored"},
    };
}

TEST(ConsoleFormat, Fixed) {
    for (const Fixed_case& c : Fixed_cases())
        EXPECT_EQ(Format_fixed(c.x, c.w, c.d), c.out) << c.why << " (w " << c.w << ", d " << c.d << ")";
}

// Qt's application object and a Python script may set the user's LC_NUMERIC,
// whose printf writes another radix character; the console's numbers are the
// same: with a decimal comma, and with a two-byte radix (U+066B, the Arabic
// decimal separator).
TEST(ConsoleFormat, TheProcessLocaleChangesNoCharacter) {
    const struct {
        const char* name;
        const char* radix;
        const char* charmap;
        const char* written;  // what printf("%.1f", 1.5) then writes
    } locales[] = {
        {"comma", "<U002C>", "ANSI_X3.4-1968", "1,5"},
        {"momayyez", "<U066B>", "UTF-8", "1\xd9\xab" "5"},
    };
    for (const auto& l : locales) {
        const zantroc_test::Numeric_locale locale(l.name, l.radix, l.charmap);
        if (!locale.ok()) continue;
        EXPECT_EQ(locale.One_and_a_half(), l.written) << "the locale " << l.name << " is not in effect";
        for (const Sci_case& c : Scientific_cases())
            EXPECT_EQ(Format_scientific(c.x, c.w), c.out) << l.name << ": " << c.why << " (w " << c.w << ")";
        for (const Fixed_case& c : Fixed_cases())
            EXPECT_EQ(Format_fixed(c.x, c.w, c.d), c.out)
                << l.name << ": " << c.why << " (w " << c.w << ", d " << c.d << ")";
        // The other texts with numbers: printf's conversions in the C locale.
        EXPECT_EQ(zantroc::C_format("%.17g %.6g %.3g %.4f %zu", 0.1, 1.5e-7, 2e6, -0.25, std::size_t{7}),
                  "0.10000000000000001 1.5e-07 2e+06 -0.2500 7")
            << l.name;
        EXPECT_EQ(zantroc::C_format("%200.1f|", 1.5), std::string(197, ' ') + "1.5|") << l.name << ": a long text";
    }
}

TEST(ConsoleFormat, NonFinite) {
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    EXPECT_EQ(Format_fixed(nan, 5, 2), "  Nan");
    EXPECT_EQ(Format_scientific(-nan, 2), "Nan");
    EXPECT_EQ(Format_fixed(inf, 0, 2), "+Inf");
    EXPECT_EQ(Format_fixed(-inf, 6, 2), "  -Inf");
    EXPECT_EQ(Format_scientific(-inf, 11), "       -Inf");
    EXPECT_EQ(Format_scientific(inf, 11), "       +Inf");
}

TEST(ConsoleFormat, FormattingLeavesTheFloatingPointFlags) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_DIVBYZERO);
    (void)Format_fixed(nan, 5, 2);
    (void)Format_scientific(nan, 11);
    (void)Format_fixed(1e300, 5, 2);
    (void)Format_scientific(0.1, 11);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO), FE_DIVBYZERO);
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ConsoleFormat, Integer) {
    const struct {
        std::int64_t n;
        const char* out;
    } cases[] = {
        {0, "0"},
        {125, "125"},
        {-7, "-7"},
        {-1, "-1"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format_integer(c.n), c.out);
}

TEST(ConsoleFormat, ErrnoTranslation) {
    const struct {
        int err;
        int code;
    } cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},   {EPERM, 5},
        {ENOSPC, 101}, {EBADF, 105}, {EPIPE, 32}, {EINVAL, 22}, {EDQUOT, EDQUOT},
    };
    for (const auto& c : cases) EXPECT_EQ(zantroc::Io_code_of_errno(c.err), c.code) << "errno " << c.err;
    // EIO is 5 to the system but 5 means "access denied" to the library: it
    // keeps its own number in the text.
    EXPECT_EQ(zantroc::Io_error_text(zantroc::Io_code_of_errno(EIO)), "Erreur E/S 5");
    EXPECT_EQ(zantroc::Io_error_text(zantroc::Io_code_of_errno(ENETUNREACH)), "Erreur E/S 101");
    EXPECT_EQ(zantroc::Io_error_text(zantroc::Io_code_of_errno(EACCES)), "Accès au fichier refusé");
}

// ---------------------------------------------------------------------------
// The writer

TEST_F(Writer_test, OneLineOfEveryOperation) {
    Pipe p;
    {
        Text_writer out(p.w);
        out.WriteText("nD=");
        out.WriteScientific(1e20, 11);
        out.WriteChar(' ');
        out.WriteFixed(-0.04, 5, 1);
        out.WriteChar('|');
        out.WriteInteger(INT64_MIN);
        out.WriteText("");
        out.EndLine();
    }
    EXPECT_EQ(Drain(p.r), "nD= 1.00E+0020  -0.0|-9223372036854775808\r\n");
}

TEST_F(Writer_test, PipeIsBufferedUntilClose) {
    Pipe p;
    spy.fd = p.w;
    Text_writer out(p.w);
    EXPECT_FALSE(out.Opened());  // taken at the first operation, not before
    out.WriteText("abc");
    EXPECT_TRUE(out.Opened());
    EXPECT_FALSE(out.Console_mode());
    out.EndLine();
    out.WriteText("def");
    out.EndLine();
    EXPECT_EQ(Drain(p.r), "");
    EXPECT_TRUE(spy.calls.empty());
    EXPECT_EQ(out.Close(), 0);
    EXPECT_FALSE(out.Opened());
    EXPECT_EQ(Drain(p.r), "abc\r\ndef\r\n");
    EXPECT_EQ(spy.calls.size(), 1u);
}

TEST_F(Writer_test, PipeIsWrittenWhenAnOperationFindsTheBufferFull) {
    Pipe p;
    spy.fd = p.w;
    Text_writer out(p.w);
    const std::string first(126, 'x');
    out.WriteText(first);
    out.EndLine();  // exactly 128 bytes: full, not yet written
    EXPECT_EQ(Drain(p.r), "");
    out.WriteChar('y');  // finds the buffer full
    EXPECT_EQ(Drain(p.r), first + "\r\n");
    out.Close();
    EXPECT_EQ(Drain(p.r), "y");
    ASSERT_EQ(spy.calls.size(), 2u);
    EXPECT_EQ(spy.calls[0].size(), 128u);
}

TEST_F(Writer_test, RegularFileGetsTheRestWhenTheWriterEnds) {
    char name[] = "/tmp/zantroc_console_XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    {
        Text_writer out(fd);
        out.WriteText("last");
        out.EndLine();
        EXPECT_FALSE(out.Console_mode());
        struct stat st;
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_size, 0);
        out.WriteText("partial");  // no line end: written by the destructor
    }
    char buf[64] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "last\r\npartial");
    ::close(fd);
}

TEST_F(Writer_test, CharacterDeviceIsWrittenAtEveryLineEnd) {
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    spy.fd = fd;
    Text_writer out(fd);
    out.WriteText("abc");
    out.WriteInteger(1);
    EXPECT_TRUE(out.Console_mode());
    EXPECT_TRUE(spy.calls.empty());
    out.EndLine();
    out.WriteText("d");
    out.EndLine();
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"abc1\r\n", "d\r\n"}));
    ::close(fd);
}

TEST_F(Writer_test, LongConsoleLineTakesMoreThanOneWrite) {
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    spy.fd = fd;
    Text_writer out(fd);
    std::string line;
    for (int i = 0; i < 200; ++i) line += static_cast<char>('a' + i % 26);
    out.WriteText(line.substr(0, 150));
    out.WriteText(line.substr(150));
    out.EndLine();
    ASSERT_EQ(spy.calls.size(), 2u);
    EXPECT_EQ(spy.calls[0].size(), 128u);
    EXPECT_EQ(spy.calls[1].size(), 74u);
    EXPECT_EQ(spy.delivered, line + "\r\n");
    ::close(fd);
}

// A real terminal: a pseudo-terminal in raw mode, so that the line discipline
// passes the bytes unchanged.
TEST_F(Writer_test, PseudoTerminalSeesEachLineAtItsEnd) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios t;
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    ::cfmakeraw(&t);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);

    // Reads n bytes from the master; the poll only guards against a hang.
    auto read_master = [&](std::size_t n) {
        std::string got;
        char buf[256];
        while (got.size() < n) {
            pollfd pfd{master, POLLIN, 0};
            if (::poll(&pfd, 1, 10000) <= 0) break;
            const ssize_t r = ::read(master, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) break;
            got.append(buf, static_cast<std::size_t>(r));
        }
        return got;
    };

    Text_writer out(slave);
    out.WriteText("Q=");
    out.WriteFixed(2.5, 4, 1);
    out.EndLine();
    EXPECT_TRUE(out.Console_mode());
    EXPECT_EQ(read_master(8), "Q= 2.5\r\n");  // there without closing the writer

    std::string line(150, '*');
    out.WriteText(line);  // the first 128 bytes go out before the line ends
    EXPECT_EQ(read_master(128), line.substr(0, 128));
    out.EndLine();
    EXPECT_EQ(read_master(24), line.substr(128) + "\r\n");
    out.Close();
    ::close(slave);
    ::close(master);
}

TEST_F(Writer_test, DiskFullIsRaisedAtTheLineEnd) {
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    Text_writer out(fd);
    EXPECT_NO_THROW(out.WriteText(std::string(200, 'a')));  // a write fails here, silently
    EXPECT_NO_THROW(out.WriteFixed(1.5, 5, 1));
    Expect_io_error([&] { out.EndLine(); }, 101, "Disque plein");
    Expect_io_error([&] { out.EndLine(); }, 101, "Disque plein");  // and again on the next line
    EXPECT_EQ(out.Close(), 0);                                      // raised errors are cleared
    ::close(fd);
}

TEST_F(Writer_test, NextLineWorksAfterAFailedOne) {
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    spy.fd = fd;
    spy.script = {{Scripted_write::Fail, ENOSPC}};
    Text_writer out(fd);
    out.WriteText("lost");
    Expect_io_error([&] { out.EndLine(); }, 101, "Disque plein");
    out.WriteText("ok");
    EXPECT_NO_THROW(out.EndLine());
    EXPECT_EQ(spy.delivered, "ok\r\n");
    ::close(fd);
}

TEST_F(Writer_test, FailureInsideALineDropsTheBufferAndTheRestOfThatOperation) {
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    spy.fd = fd;
    spy.script = {{Scripted_write::Fail, EFBIG}};
    Text_writer out(fd);
    out.WriteText(std::string(120, 'a'));
    // 8 b's fill the buffer; the 9th finds it full, the write fails, the
    // buffer and the last 4 b's are gone.
    out.WriteText(std::string(12, 'b'));
    out.WriteText("cc");  // later operations of the line go on
    Expect_io_error([&] { out.EndLine(); }, EFBIG, "Erreur E/S 27");
    ASSERT_EQ(spy.calls.size(), 2u);
    EXPECT_EQ(spy.calls[0], std::string(120, 'a') + std::string(8, 'b'));
    EXPECT_EQ(spy.delivered, "cc\r\n");
    ::close(fd);
}

TEST_F(Writer_test, InterruptedWriteIsRetried) {
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    spy.fd = fd;
    spy.script = {{Scripted_write::Interrupt, 0}, {Scripted_write::Interrupt, 0}};
    Text_writer out(fd);
    out.WriteText("abc");
    EXPECT_NO_THROW(out.EndLine());
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"abc\r\n", "abc\r\n", "abc\r\n"}));
    EXPECT_EQ(spy.delivered, "abc\r\n");
    ::close(fd);
}

TEST_F(Writer_test, ShortWriteIsDiskFull) {
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    spy.fd = fd;
    spy.script = {{Scripted_write::Short, 2}};
    Text_writer out(fd);
    out.WriteText("abcd");
    Expect_io_error([&] { out.EndLine(); }, 101, "Disque plein");
    EXPECT_EQ(spy.calls.size(), 1u);  // the rest is not written again
    out.WriteText("e");
    EXPECT_NO_THROW(out.EndLine());
    EXPECT_EQ(spy.delivered, "ab" "e\r\n");
    ::close(fd);
}

TEST_F(Writer_test, ClosedDescriptorLeavesTheStreamUnopened) {
    Pipe p;  // made first, so that it does not take the freed number
    Pipe spare;
    const int fd = spare.w;
    ::close(fd);  // the number stays free until dup2 below
    spare.w = -1;
    Text_writer out(fd);
    out.WriteText("x");
    EXPECT_FALSE(out.Opened());
    Expect_io_error([&] { out.EndLine(); }, 105, "Erreur E/S 105");
    Expect_io_error([&] { out.EndLine(); }, 105, "Erreur E/S 105");  // tried again, failed again

    // Every operation tries again: once the descriptor exists, the next one
    // takes it, even in the middle of a line; the error of the failed attempt
    // earlier in the line is still raised at its end.
    out.WriteText("z");
    EXPECT_FALSE(out.Opened());
    ASSERT_EQ(::dup2(p.w, fd), fd);
    out.WriteText("y");
    EXPECT_TRUE(out.Opened());
    Expect_io_error([&] { out.EndLine(); }, 105, "Erreur E/S 105");
    out.WriteText("w");
    EXPECT_NO_THROW(out.EndLine());
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(Drain(p.r), "y\r\nw\r\n");  // nothing written while unopened
    ::close(fd);
}

TEST_F(Writer_test, DirectoryIsNoUsableOutput) {
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    Text_writer out(fd);
    out.WriteChar('x');
    EXPECT_FALSE(out.Opened());
    EXPECT_EQ(out.Close(), 105);
    EXPECT_EQ(out.Close(), 0);
    ::close(fd);
}

TEST_F(Writer_test, DescriptorClosedUnderTheStream) {
    Pipe p;
    Text_writer out(p.w);
    out.WriteText("abc");
    out.EndLine();
    ::close(p.w);
    p.w = -1;
    EXPECT_EQ(out.Close(), 105);  // EBADF
}

TEST_F(Writer_test, BrokenPipeIsErrorThirtyTwo) {
    Pipe p;
    ::close(p.r);
    p.r = -1;
    const auto old = std::signal(SIGPIPE, SIG_IGN);
    Text_writer out(p.w);
    out.WriteText("abc");
    EXPECT_NO_THROW(out.EndLine());  // buffered: nothing written yet
    EXPECT_EQ(out.Close(), 32);
    std::signal(SIGPIPE, old);
    EXPECT_EQ(zantroc::Io_error_text(32), "Erreur E/S 32");
}

// The process-wide writer on standard output writes its buffer when the
// process ends normally.
TEST(ConsoleProcess, StandardOutputIsWrittenAtExit) {
    Pipe p;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(p.w, 1);
        ::close(p.r);
        zantroc::Console().WriteText("last line");
        zantroc::Console().EndLine();
        zantroc::Console().WriteInteger(42);
        std::exit(0);
    }
    ::close(p.w);
    p.w = -1;
    std::string got;
    char buf[256];
    ssize_t r;
    while ((r = ::read(p.r, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(r));
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, "last line\r\n42");
}

// The memory and null sinks: the same bytes in the same buffered writes as a
// pipe, and no error of their own; a sink that fails gives its error at the
// line end as a descriptor does.
void Write_some_lines(Text_writer& out) {
    out.WriteText("nD=");
    out.WriteScientific(1e20L, 11);
    out.EndLine();
    out.WriteText(std::string(150, 'x'));  // fills the buffer on the way
    out.WriteFixed(-2.5L, 6, 2);
    out.EndLine();
    out.WriteInteger(-7);
}

// A sink that records each write it is asked for, and can fail them.
class Recording_sink : public zantroc::Text_sink {
public:
    bool Open(bool& console, int& error) override {
        ++opens;
        if (open_error) {
            error = open_error;
            return false;
        }
        console = false;
        return true;
    }
    int Write(const char* bytes, std::size_t n) override {
        writes.emplace_back(bytes, n);
        return write_error;
    }
    int opens = 0, open_error = 0, write_error = 0;
    std::vector<std::string> writes;
};

TEST_F(Writer_test, SinksGetTheBytesAndTheWritesOfADescriptor) {
    Pipe p;
    spy.fd = p.w;
    {
        Text_writer out(p.w);
        Write_some_lines(out);
        EXPECT_EQ(out.Close(), 0);
    }
    const std::string bytes = Drain(p.r);
    EXPECT_EQ(bytes.substr(0, 18), "nD= 1.00E+0020\r\nxx");
    EXPECT_EQ(bytes.substr(bytes.size() - 11), "x -2.50\r\n-7");

    zantroc::Memory_sink memory;
    Recording_sink recording;
    zantroc::Null_sink null;
    for (zantroc::Text_sink* sink : std::initializer_list<zantroc::Text_sink*>{&memory, &recording, &null}) {
        Text_writer out(*sink);
        Write_some_lines(out);
        EXPECT_FALSE(out.Console_mode());
        EXPECT_EQ(out.Close(), 0);
    }
    EXPECT_EQ(memory.Text(), bytes);
    EXPECT_EQ(recording.writes, spy.calls);
    EXPECT_EQ(recording.opens, 1);
}

TEST_F(Writer_test, ASinkThatFailsRaisesItsErrorAtTheLineEnd) {
    Recording_sink refusing;
    refusing.open_error = 105;
    {
        Text_writer out(refusing);
        out.WriteText("a");
        EXPECT_FALSE(out.Opened());
        try {
            out.EndLine();
            ADD_FAILURE() << "no error";
        } catch (const Run_error& e) {
            EXPECT_EQ(e.kind(), zantroc::Error_kind::Io);
            EXPECT_STREQ(e.what(), "Erreur E/S 105");
        }
    }
    EXPECT_TRUE(refusing.writes.empty());

    Recording_sink full;
    full.write_error = 101;
    Text_writer out(full);
    out.WriteText(std::string(129, 'z'));  // the 129th byte finds the buffer full: the write fails
    EXPECT_EQ(full.writes.size(), 1u);
    EXPECT_THROW(out.EndLine(), Run_error);
    // The rest of the failed operation was dropped; the line end is written
    // at the close, and fails again.
    EXPECT_EQ(out.Close(), 101);
    EXPECT_EQ(full.writes, (std::vector<std::string>{std::string(128, 'z'), "\r\n"}));
}

// The programs' other streams (the CSV, the study's rows, the help) word a
// failed write as the console's lines do, whatever the system said.
TEST_F(Writer_test, EveryStreamWordsAFailedWriteAlike) {
    const struct {
        Scripted_write write;
        const char* text;
    } cases[] = {
        {{Scripted_write::Fail, ENOSPC}, "Disque plein"},
        {{Scripted_write::Fail, EBADF}, "Erreur E/S 105"},
        {{Scripted_write::Fail, EPIPE}, "Erreur E/S 32"},
        {{Scripted_write::Fail, EIO}, "Erreur E/S 5"},
        {{Scripted_write::Fail, EACCES}, "Accès au fichier refusé"},
        {{Scripted_write::Fail, EFBIG}, "Erreur E/S 27"},
        {{Scripted_write::Short, 0}, "Disque plein"},  // a device that takes nothing more
    };
    const int fd = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(fd, 0);
    spy.fd = fd;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        spy.script = {c.write};
        // /dev/null is a character device: the line is written at its end.
        Text_writer out(fd);
        out.WriteText("line");
        try {
            out.EndLine();
            ADD_FAILURE() << "no error on the console's line";
        } catch (const Run_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        out.Close();
        spy.script = {c.write};
        const zantroc::Expected<> written = zantroc::Write_all(fd, "row\r\n");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.text);
        EXPECT_EQ(zantroc::System_error_text(c.write.kind == Scripted_write::Fail ? c.write.value : ENOSPC), c.text);
    }
    ::close(fd);
}

TEST(IoErrors, Texts) {
    const std::pair<int, const char*> cases[] = {
        {2, "Fichier introuvable"}, {3, "Nom de fichier incorrect"}, {4, "Trop de fichiers ouverts"},
        {5, "Accès au fichier refusé"}, {100, "Lecture au-delà de la fin de fichier"},
        {101, "Disque plein"}, {106, "Saisie numérique incorrecte"}, {105, "Erreur E/S 105"},
        {32, "Erreur E/S 32"}, {zantroc::Io_code_raw_errno + 5, "Erreur E/S 5"}};
    for (const auto& [code, text] : cases) EXPECT_EQ(zantroc::Io_error_text(code), text) << code;
}

}  // namespace
