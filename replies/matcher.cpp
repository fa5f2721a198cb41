#include "matcher.h"

#include "localtext.h"

namespace replies {

Matcher::Matcher(const Rule &rule)
    : kind_(rule.kind),
      pattern_(text::LocalText(rule.pattern)),
      reply_(rule.kind == Kind::echo ? QStringLiteral("{line}") : rule.reply, rule.escapes),
      delayMs_(rule.delayMs),
      once_(rule.once)
{
    if (kind_ == Kind::regex) {
        regex_.setPattern(QRegularExpression::anchoredPattern(rule.pattern));
        // Compiled now, on the window's thread, not by the first line.
        regex_.optimize();
    }
}

bool Matcher::matches(std::string_view line, const QString &decoded, QRegularExpressionMatch *match) const
{
    switch (kind_) {
    case Kind::equals:
        return line == pattern_;
    case Kind::prefix:
        return line.starts_with(pattern_);
    case Kind::contains:
        return line.find(pattern_) != std::string_view::npos;
    case Kind::regex:
        *match = regex_.match(decoded);
        return match->hasMatch();
    case Kind::echo:
        return true;
    }
    return false;
}

}  // namespace replies
