/*
 * Decodes backslash escapes in one pass, copying other bytes as they are and giving up at the
 * first bad escape.
 */
#include "unescape.h"

#include "format.h"

namespace headless {
namespace {

// The digit's value, 0 to 15 in either case, or -1, which the caller also uses for a missing
// digit.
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

std::optional<std::string> Unescaped(std::string_view written, std::string &error)
{
    std::string out;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '\\') {
            out += written[i];
            continue;
        }
        if (++i == written.size()) {
            error = "a backslash at the end escapes nothing";
            return std::nullopt;
        }
        switch (written[i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        // A real zero byte goes in, so the result's length counts, not a terminator.
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            const int high = i + 1 < written.size() ? hexDigit(written[i + 1]) : -1;
            const int low = i + 2 < written.size() ? hexDigit(written[i + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "\\x needs two hex digits";
                return std::nullopt;
            }
            // `\x4A` gives 4 * 16 + 10 = 74, the letter J.
            out += char(high * 16 + low);
            // Skips the two digits; the loop's own step passes the x.
            i += 2;
            break;
        }
        default:
            error = text::Format("\\%c is no escape (\\r \\n \\t \\0 \\\\ \\xHH)", written[i]);
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace headless
