#include "matcher.h"

#include "localtext.h"

namespace replies {

Matcher::Matcher(const Rule &rule)
    : kind_(rule.kind),
      pattern_(text::LocalText(rule.pattern)),
      reply_(rule.kind == Kind::echo ? QStringLiteral("{line}") : rule.reply, rule.escapes),
      delayMs_(rule.delayMs),
      once_(rule.once),
      perSecond_(rule.perSecond)
{
    if (kind_ == Kind::regex) {
        regex_.setPattern(QStringLiteral("(*LIMIT_MATCH=%1)").arg(matchLimit) +
                          QRegularExpression::anchoredPattern(rule.pattern));
        // Compiled now, on the window's thread, not by the first line.
        regex_.optimize();
    }
}

Found Matcher::matches(std::string_view line, const QString &decoded, QRegularExpressionMatch *match) const
{
    auto found = [](bool yes) { return yes ? Found::yes : Found::no; };
    switch (kind_) {
    case Kind::equals:
        return found(line == pattern_);
    case Kind::prefix:
        return found(line.starts_with(pattern_));
    case Kind::contains:
        return found(line.find(pattern_) != std::string_view::npos);
    case Kind::regex:
        *match = regex_.match(decoded);
        // A match that failed other than by finding none: PCRE2 gave up.
        return match->hasMatch() ? Found::yes : match->isValid() ? Found::no : Found::tooComplex;
    case Kind::echo:
        return Found::yes;
    }
    return Found::no;
}

}  // namespace replies
