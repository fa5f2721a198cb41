#include "typedbytes.h"

#include "escapes.h"
#include "format.h"
#include "localtext.h"

namespace text {

namespace {

bool isAscii(QChar c)
{
    return c.unicode() < 0x80;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The whole character at `i` (both halves of a surrogate pair) for a
// message: a control character as its escape, so that it shows.
std::string characterAt(const QString &s, qsizetype i)
{
    if (s[i].unicode() < 0x20)
        return Escaped(std::string(1, char(s[i].unicode())));
    return LocalText(s.mid(i, s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1));
}

std::nullopt_t failed(std::string *error, std::string why)
{
    if (error)
        *error = std::move(why);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> EscapedBytes(const QString &written, std::string *error)
{
    // Runs of ASCII go to the escape parser, the rest to the character set
    // as it is: in Shift_JIS, GBK or Big5 the second byte of a character
    // may be 0x5C, which the parser would take for a backslash.
    std::string out;
    for (qsizetype i = 0, end = 0; i < written.size(); i = end) {
        const bool ascii = isAscii(written[i]);
        for (end = i; end < written.size() && isAscii(written[end]) == ascii; ++end) {
        }
        const QString run = written.mid(i, end - i);
        if (!ascii) {
            out += LocalText(run);
            continue;
        }
        const std::string bytes = run.toLatin1().toStdString();
        const std::optional<std::string> plain = Unescaped(bytes, error);
        if (!plain) {
            // What the parser took for a backslash at the end stands before
            // a character beyond ASCII, which begins no escape either.
            const std::string_view before = std::string_view(bytes).substr(0, bytes.size() - 1);
            if (end < written.size() && bytes.back() == '\\' && Unescaped(before))
                return failed(error, Format("\\%s is no escape (\\r \\n \\t \\0 \\\\ \\xHH)",
                                            characterAt(written, end).c_str()));
            return std::nullopt;
        }
        out += *plain;
    }
    return out;
}

std::optional<std::string> HexBytes(const QString &written, std::string *error)
{
    std::string out;
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written[i] == u' ' || written[i] == u'\t')
            continue;
        const auto at = [&](qsizetype k) {
            return Format("'%s' at column %d", characterAt(written, k).c_str(), int(k + 1));
        };
        const int high = hexDigit(written[i]);
        if (high < 0)
            return failed(error, at(i) + " is no hex digit");
        if (i + 1 == written.size() || written[i + 1] == u' ' || written[i + 1] == u'\t')
            return failed(error, at(i) + " is half a byte (a byte is two hex digits)");
        const int low = hexDigit(written[i + 1]);
        if (low < 0)
            return failed(error, at(i + 1) + " is no hex digit");
        out += char(high * 16 + low);
        ++i;
    }
    return out;
}

std::string HexText(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += Format("%02X", unsigned(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace text
