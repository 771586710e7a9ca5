// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/argument_text.h"

namespace zantroc {

// Goes through the text byte by byte; each step either escapes one byte, or copies one ASCII
// character or one whole UTF-8 sequence.
std::string Shown_argument(std::string_view t) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    const auto escape = [&](unsigned char c) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            out += "\\x";
            // The high four bits come first, then the low four: 0x1b becomes "\x1b".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    };
    for (std::size_t i = 0; i < t.size();) {
        // Plain char may be signed, which would make bytes from 0x80 on negative and break the
        // range comparisons.
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c < 0x20 || c == 0x7f || c == '\\') {
            escape(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A UTF-8 sequence is kept whole when it is well formed (shortest
        // form, no surrogate, at most U+10FFFF) and is no C1 control.
        const int length = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        // The length is tested before any following byte is read, so a sequence cut off by the end
        // of the text is not read past it.
        bool sound = length > 0 && i + length <= t.size();
        for (int k = 1; sound && k < length; ++k) sound = (static_cast<unsigned char>(t[i + k]) & 0xc0) == 0x80;
        if (sound) {
            const unsigned char c1 = static_cast<unsigned char>(t[i + 1]);
            if (c == 0xc2 && c1 < 0xa0) sound = false;               // U+0080 to U+009F
            if (c == 0xe0 && c1 < 0xa0) sound = false;               // overlong
            if (c == 0xed && c1 >= 0xa0) sound = false;              // surrogates
            if (c == 0xf0 && c1 < 0x90) sound = false;               // overlong
            if (c == 0xf4 && c1 >= 0x90) sound = false;              // beyond U+10FFFF
        }
        // Only the first byte is escaped and the next is judged afresh: 0xe2 followed by "A" gives
        // "\xe2A", with the letter kept.
        if (!sound) {
            escape(c);
            ++i;
            continue;
        }
        out.append(t.substr(i, static_cast<std::size_t>(length)));
        i += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace zantroc
