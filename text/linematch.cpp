#include "linematch.h"

#include "charset.h"
#include "localtext.h"
#include "showntext.h"

#include <cstring>

namespace text {
namespace {

// Whether a line's bytes hold the text exactly where its shown form does:
// the character set is UTF-8, which never starts a character inside
// another, and the text has nothing that the log shows in place of other
// bytes (control pictures, the backslash of a \xHH) nor anything that never
// shows (control characters).
bool searchableInBytes(const QString &text)
{
    if (!CharsetIsUtf8())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7F || (u >= 0x2400 && u <= 0x2426) || u == 0x2028 || u == 0x2029 ||
            u == u'\\')
            return false;
    }
    return true;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

LineMatch::LineMatch(const Query &query) : query_(query)
{
    if (query_.text.isEmpty())
        return;
    if (query_.regularExpression) {
        // A setting at its start lowers the engine's own limit, never raises it.
        pattern_.setPattern(QStringLiteral("(*LIMIT_MATCH=%1)").arg(matchLimit) + query_.text);
        pattern_.setPatternOptions(query_.matchCase ? QRegularExpression::NoPatternOption
                                                    : QRegularExpression::CaseInsensitiveOption);
        if (!pattern_.isValid())
            error_ = pattern_.errorString();
        else
            pattern_.optimize();
        return;
    }
    if (!searchableInBytes(query_.text))
        return;
    needle_ = LocalText(query_.text);
    if (query_.matchCase) {
        bytes_ = Bytes::exact;
    } else if (isAscii(query_.text)) {
        // Among ASCII characters folding case is ASCII's own; a line with
        // other characters is decoded (the Kelvin sign folds to k).
        bytes_ = Bytes::asciiCaseless;
        for (char &c : needle_)
            c = asciiLower(c);
    }
}

// The matches in the bytes, counted up to the first when `stopAtFirst`; -1
// when the bytes cannot tell (a caseless text over a line that is not ASCII).
int LineMatch::countBytes(std::string_view bytes, bool stopAtFirst) const
{
    const size_t n = needle_.size();
    int found = 0;
    if (bytes_ == Bytes::exact) {
        const char *at = bytes.data();
        const char *end = bytes.data() + bytes.size();
        while (size_t(end - at) >= n) {
            const void *hit = ::memmem(at, size_t(end - at), needle_.data(), n);
            if (!hit)
                break;
            ++found;
            if (stopAtFirst)
                break;
            at = static_cast<const char *>(hit) + n;
        }
        return found;
    }
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return -1;
    const char first = needle_[0];
    for (size_t i = 0; i + n <= bytes.size();) {
        size_t k = 0;
        if (asciiLower(bytes[i]) == first)
            while (k < n && asciiLower(bytes[i + k]) == needle_[k])
                ++k;
        if (k == n) {
            ++found;
            if (stopAtFirst)
                break;
            i += n;
        } else {
            ++i;
        }
    }
    return found;
}

bool LineMatch::matches(std::string_view bytes, bool *tooComplex) const
{
    if (tooComplex)
        *tooComplex = false;
    if (!usable())
        return false;
    if (bytes_ != Bytes::never) {
        const int found = countBytes(bytes, true);
        if (found >= 0)
            return found > 0;
    }
    if (query_.regularExpression)
        return !patternIn(ShownText(bytes), true, tooComplex).empty();
    return !in(ShownText(bytes)).empty();
}

int LineMatch::count(std::string_view bytes, bool *tooComplex) const
{
    if (tooComplex)
        *tooComplex = false;
    if (!usable())
        return 0;
    if (bytes_ != Bytes::never) {
        const int found = countBytes(bytes, false);
        if (found >= 0)
            return found;
    }
    return int(in(ShownText(bytes), tooComplex).size());
}

std::vector<std::pair<int, int>> LineMatch::in(const QString &shown, bool *tooComplex) const
{
    if (tooComplex)
        *tooComplex = false;
    std::vector<std::pair<int, int>> out;
    if (!usable())
        return out;
    if (query_.regularExpression)
        return patternIn(shown, false, tooComplex);
    const Qt::CaseSensitivity cs = query_.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto length = int(query_.text.size());
    for (qsizetype at = shown.indexOf(query_.text, 0, cs); at >= 0; at = shown.indexOf(query_.text, at + length, cs))
        out.emplace_back(int(at), length);
    return out;
}

std::vector<std::pair<int, int>> LineMatch::patternIn(const QString &shown, bool stopAtFirst, bool *tooComplex) const
{
    std::vector<std::pair<int, int>> out;
    auto it = pattern_.globalMatch(shown);
    QRegularExpressionMatch last;
    while (it.hasNext()) {
        last = it.next();
        if (last.capturedLength() > 0) {
            out.emplace_back(int(last.capturedStart()), int(last.capturedLength()));
            if (stopAtFirst)
                return out;
        }
    }
    // The iterator ends invalid when the engine gave up (its limit reached),
    // but also when an empty match at the very end leaves it nowhere to go on.
    const bool emptyAtEnd = last.hasMatch() && last.capturedLength() == 0 && last.capturedEnd() == shown.size();
    if (tooComplex)
        *tooComplex = !it.isValid() && !emptyAtEnd;
    return out;
}

}  // namespace text
