/*
 * One left-to-right pass reads escapes and another writes them, sharing no state; both know the
 * same set, so a new escape belongs in both switches and in the error text.
 */
#include "escapes.h"

#include "format.h"

namespace text {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> Unescaped(std::string_view written, std::string *error)
{
    // Only a failure writes to error; on success the caller's string stays as it was.
    const auto fail = [&](const std::string &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::string out;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '\\') {
            out += written[i];
            continue;
        }
        if (++i == written.size())
            return fail("a backslash at the end escapes nothing");
        switch (written[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        // Takes no further digits: \012 is a NUL, then the characters 1 and 2.
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            // -1 means a missing digit as well as a wrong one, so \x4 at the very end fails
            // without a read past it.
            const int high = i + 1 < written.size() ? hexDigit(written[i + 1]) : -1;
            const int low = i + 2 < written.size() ? hexDigit(written[i + 2]) : -1;
            if (high < 0 || low < 0)
                return fail("\\x needs two hex digits");
            out += char(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return fail(Format("\\%c is no escape (\\r \\n \\t \\0 \\\\ \\xHH)", written[i]));
        }
    }
    return out;
}

std::string Escaped(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        case '\\': out += "\\\\"; break;
        default:
            // Where char is signed, bytes from 0x80 up are negative and fail the first test; the
            // cast below then makes 0xE9 \xE9, not \xFFFFFFE9.
            if (c >= 0x20 && c < 0x7f)
                out += c;
            else
                out += Format("\\x%02X", unsigned(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

}  // namespace text
