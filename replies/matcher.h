#pragma once
// A rule made ready for the lines: its pattern in the character set in force
// or compiled, its reply read as a template. Made when rules are applied;
// then const, and used by every connection thread at once.

#include "rule.h"
#include "template.h"

#include <QRegularExpression>

#include <string>
#include <string_view>

namespace replies {

// What a rule makes of a line: a regex that gives up at its bound
// (matchLimit) decides nothing, and is no match.
enum class Found { no, yes, tooComplex };

// The steps a regex may take on one line before it gives up: about a
// millisecond of a processor's time, where PCRE2's own bound lets a
// pattern that backtracks for ever take ten times as long on every line.
inline constexpr int matchLimit = 1000000;

class Matcher {
public:
    // `rule` must be sound (RuleError gives "").
    explicit Matcher(const Rule &rule);

    // What becomes of `line`; `decoded` is the line as text, needed by a
    // regex only (see needsText), and `match` takes its captures (a regex
    // only, which is never given null).
    Found matches(std::string_view line, const QString &decoded, QRegularExpressionMatch *match) const;
    bool needsText() const { return kind_ == Kind::regex; }
    bool echoes() const { return kind_ == Kind::echo; }
    std::string reply(const Fields &fields) const { return reply_.expand(fields); }

    int delayMs() const { return delayMs_; }
    bool once() const { return once_; }
    int perSecond() const { return perSecond_; }

private:
    Kind kind_;
    std::string pattern_;  // in the character set in force, as lines come
    QRegularExpression regex_;
    Template reply_;
    int delayMs_;
    bool once_;
    int perSecond_;
};

}  // namespace replies
