// SPDX-License-Identifier: GPL-3.0-or-later
// The console text writer and its number formats.
//
// Digits of a real: the magnitude is first reduced to 18 significant digits
// (17 decimal places for a fixed value below 10), rounded to nearest with ties
// to even from its exact binary value; glibc's printf conversions of a long
// double do exactly that. The shown digits are then rounded half up on that
// decimal string, and every place beyond it is 0.
//
// printf writes the radix character of the process's LC_NUMERIC, which is not
// always the C locale's: Qt's application object and a Python script can set
// the user's. The digits are therefore taken by position, never by looking for
// a '.', and every number shows a point whatever the locale.
#include "io/console_writer.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "io/io_errors.h"
#include "model/errors.h"

namespace zantroc {

namespace {

// Formatting must leave the caller's floating-point status as it found it: the
// model tests the sticky flags after its own operations.
class Fp_status_guard {
public:
    Fp_status_guard() { std::feholdexcept(&env_); }
    ~Fp_status_guard() { std::fesetenv(&env_); }
    Fp_status_guard(const Fp_status_guard&) = delete;
    Fp_status_guard& operator=(const Fp_status_guard&) = delete;

private:
    std::fenv_t env_;
};

std::string Pad_left(std::string s, int w) {
    if (w > 0 && s.size() < static_cast<std::size_t>(w)) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

// "Nan", "+Inf" or "-Inf", right-justified in w characters.
std::string Non_finite(long double x, int w) {
    if (std::isnan(x)) return Pad_left("Nan", w);
    return Pad_left(std::signbit(x) ? "-Inf" : "+Inf", w);
}

// The 18 significant digits of m > 0 (rounded to nearest, ties to even) and
// the decimal exponent of the first one.
void Significant_digits(long double m, std::string& digits, int& exponent) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17Le", m);  // d<radix>ddddddddddddddddde±x
    const char* e = std::strchr(buf, 'e');        // the radix may be several bytes
    digits.assign(1, buf[0]);
    digits.append(e - 17, 17);
    exponent = std::atoi(e + 1);
}

// Rounds the decimal digit string s half up given the first dropped digit.
// Returns true when the carry runs out of the leftmost digit (s is then all
// zeros and a leading 1 is due).
bool Round_half_up(std::string& s, char dropped) {
    if (dropped < '5') return false;
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] != '9') {
            ++s[i];
            return false;
        }
        s[i] = '0';
    }
    return true;
}

}  // namespace

std::string Format_scientific(long double x, int w) {
    if (!std::isfinite(x)) return Non_finite(x, w);
    Fp_status_guard guard;

    int n = w - 8;  // significant digits shown
    if (n < 2) n = 2;
    if (n > 18) n = 18;

    const bool negative = std::signbit(x);
    const long double m = std::fabs(x);

    std::string mantissa;
    int exponent = 0;
    if (m == 0) {
        mantissa.assign(static_cast<std::size_t>(n), '0');
    } else {
        std::string digits;
        Significant_digits(m, digits, exponent);
        mantissa = digits.substr(0, static_cast<std::size_t>(n));
        const char dropped = static_cast<std::size_t>(n) < digits.size() ? digits[static_cast<std::size_t>(n)] : '0';
        if (Round_half_up(mantissa, dropped)) {
            mantissa[0] = '1';  // 9.99... became 10.0...: the rest is already zeros
            ++exponent;
        }
    }

    std::string out;
    const int blanks = w - n - 8;
    if (blanks > 0) out.assign(static_cast<std::size_t>(blanks), ' ');
    out += negative ? '-' : ' ';
    out += mantissa[0];
    out += '.';
    out.append(mantissa, 1, std::string::npos);
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    char exp_buf[16];
    std::snprintf(exp_buf, sizeof exp_buf, "%04d", exponent < 0 ? -exponent : exponent);
    out += exp_buf;
    return out;
}

std::string Format_fixed(long double x, int w, int d) {
    if (!std::isfinite(x)) return Non_finite(x, w);
    const long double m = std::fabs(x);
    if (m >= 0x1p120L) return Format_scientific(x, w);
    Fp_status_guard guard;

    const std::size_t decimals = d > 0 ? static_cast<std::size_t>(d) : 0;
    const bool negative = std::signbit(x);

    // The decimal expansion to round: integer digits and fraction digits, with
    // zeros implied beyond the fraction.
    std::string int_part;
    std::string frac_part;
    if (m < 10) {
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%.17Lf", m);  // can read "10<radix>000..." after rounding
        int_part.assign(buf, std::strspn(buf, "0123456789"));
        frac_part.assign(buf + n - 17, 17);
    } else {
        std::string digits;
        int exponent = 0;
        Significant_digits(m, digits, exponent);  // exponent >= 1 here
        const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
        if (int_len >= digits.size()) {
            int_part = digits;
            int_part.append(int_len - digits.size(), '0');
        } else {
            int_part = digits.substr(0, int_len);
            frac_part = digits.substr(int_len);
        }
    }

    // Shown digits: the integer part and the first `decimals` fraction digits.
    std::string shown = int_part;
    if (frac_part.size() >= decimals) {
        shown.append(frac_part, 0, decimals);
    } else {
        shown += frac_part;
        shown.append(decimals - frac_part.size(), '0');
    }
    const char dropped = decimals < frac_part.size() ? frac_part[decimals] : '0';
    if (Round_half_up(shown, dropped)) shown.insert(shown.begin(), '1');

    std::string out;
    if (negative) out += '-';
    out.append(shown, 0, shown.size() - decimals);
    if (decimals > 0) {
        out += '.';
        out.append(shown, shown.size() - decimals, decimals);
    }
    return Pad_left(std::move(out), w);
}

std::string Format_integer(std::int64_t n) {
    // Through the unsigned magnitude, so that the most negative value works.
    std::uint64_t u = n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    char buf[24];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0) *--p = '-';
    return std::string(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

bool Descriptor_sink::Open(bool& console, int& error) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        error = 105;
        return false;
    }
    if (S_ISCHR(st.st_mode)) {
        console = true;
    } else if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        console = false;
    } else {
        error = 105;
        return false;
    }
    return true;
}

int Descriptor_sink::Write(const char* bytes, std::size_t n) {
    ssize_t r;
    do {
        r = ::write(fd_, bytes, n);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return Io_code_of_errno(errno);
    if (static_cast<std::size_t>(r) != n) return 101;  // a short write: the device is full
    return 0;
}

bool Memory_sink::Open(bool& console, int&) {
    console = false;
    return true;
}

int Memory_sink::Write(const char* bytes, std::size_t n) {
    text_.append(bytes, n);
    return 0;
}

bool Null_sink::Open(bool& console, int&) {
    console = false;
    return true;
}

Text_writer::Text_writer(int fd) : descriptor_(fd), sink_(&descriptor_) {}

Text_writer::Text_writer(Text_sink& sink) : descriptor_(-1), sink_(&sink) {}

Text_writer::~Text_writer() { Close(); }

void Text_writer::Take_stream() {
    bool console = false;
    int error = 0;
    if (!sink_->Open(console, error)) {
        pending_error_ = error;
        return;
    }
    console_ = console;
    opened_ = true;
    used_ = 0;
}

bool Text_writer::Flush() {
    const std::size_t n = used_;
    used_ = 0;  // written or, on failure, discarded
    if (n == 0) return true;
    if (Before_write) Before_write();
    if (const int error = sink_->Write(buffer_, n)) {
        pending_error_ = error;
        return false;
    }
    return true;
}

bool Text_writer::Append(const char* p, std::size_t n) {
    if (!opened_) {
        Take_stream();
        if (!opened_) return false;
    }
    while (n > 0) {
        if (used_ == Buffer_size && !Flush()) return false;  // the rest of this operation is dropped
        std::size_t k = Buffer_size - used_;
        if (k > n) k = n;
        std::memcpy(buffer_ + used_, p, k);
        used_ += k;
        p += k;
        n -= k;
    }
    return true;
}

void Text_writer::WriteText(std::string_view s) { Append(s.data(), s.size()); }

void Text_writer::WriteChar(char c) { Append(&c, 1); }

void Text_writer::WriteFixed(long double x, int w, int d) {
    const std::string s = Format_fixed(x, w, d);
    Append(s.data(), s.size());
}

void Text_writer::WriteScientific(long double x, int w) {
    const std::string s = Format_scientific(x, w);
    Append(s.data(), s.size());
}

void Text_writer::WriteInteger(std::int64_t n) {
    const std::string s = Format_integer(n);
    Append(s.data(), s.size());
}

void Text_writer::EndLine() {
    if (Append("\r\n", 2) && console_) Flush();
    if (pending_error_ != 0) {
        const int code = pending_error_;
        pending_error_ = 0;
        Raise_io_error(code);
    }
}

int Text_writer::Close() {
    if (opened_) Flush();
    opened_ = false;
    console_ = false;
    used_ = 0;
    const int code = pending_error_;
    pending_error_ = 0;
    return code;
}

namespace {

void Close_console_at_exit() { Console().Close(); }

}  // namespace

Text_writer& Console() {
    // Never destroyed, so that it stays usable whatever the order of the static
    // destructors; its remaining bytes are written by the exit handler.
    static Text_writer* const writer = [] {
        auto* w = new Text_writer(1);
        std::atexit(Close_console_at_exit);
        return w;
    }();
    return *writer;
}

}  // namespace zantroc
