// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/c_format.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>

#include <locale.h>

namespace zantroc {

namespace {

// The C locale, made once; the thread's own locale is switched to it for the
// conversion only, so other threads and the process's locale are untouched.
locale_t C_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class Thread_locale {
public:
    explicit Thread_locale(locale_t l) : before_(l ? uselocale(l) : static_cast<locale_t>(nullptr)) {}
    ~Thread_locale() {
        if (before_) uselocale(before_);
    }
    Thread_locale(const Thread_locale&) = delete;
    Thread_locale& operator=(const Thread_locale&) = delete;

private:
    locale_t before_;
};

}  // namespace

std::string C_format(const char* format, ...) {
    const Thread_locale in_c(C_locale());
    char small[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n), '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

}  // namespace zantroc
