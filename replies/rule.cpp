/*
 * Turns a rule's kind, delay and rate into their words in the rules file and back, and tells why a
 * rule cannot be used. The parsers return nothing for text they refuse and 0 for empty text, which
 * the formatters give back as "".
 */
#include "rule.h"

#include "typedbytes.h"

#include <QRegularExpression>

#include <string>

namespace replies {

namespace {

constexpr int longestDelayMs = 3600 * 1000;
constexpr int highestRate = 1000000;
// Indexed by Kind's value, so the order must be the enum's; KindNamed() counts up to echo, which
// must stay the last kind.
const char *const names[] = {"equals", "prefix", "contains", "regex", "echo"};

}  // namespace

QString KindName(Kind kind)
{
    return QString::fromLatin1(names[int(kind)]);
}

std::optional<Kind> KindNamed(const QString &name)
{
    for (int k = 0; k <= int(Kind::echo); ++k)
        if (name == QLatin1String(names[k]))
            return Kind(k);
    return std::nullopt;
}

std::optional<int> ParseDelay(const QString &text)
{
    if (text.isEmpty())
        return 0;
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,7})(ms|s)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Worked out in 64 bits: "9999999s" comes to 9999999000, beyond a 32-bit int, before the bound
    // refuses it.
    const qint64 n = m.captured(1).toLongLong() * (m.captured(2) == QLatin1String("s") ? 1000 : 1);
    if (n > longestDelayMs)
        return std::nullopt;
    return int(n);
}

QString DelayText(int ms)
{
    if (ms <= 0)
        return {};
    // 2000 gives "2s" and 1500 gives "1500ms"; ParseDelay() reads both back as the same number.
    return ms % 1000 == 0 ? QStringLiteral("%1s").arg(ms / 1000) : QStringLiteral("%1ms").arg(ms);
}

std::optional<int> ParseRate(const QString &text)
{
    if (text.isEmpty())
        return 0;
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,7})/s$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    // Unlike a delay of "0ms", a written "0/s" is refused; only empty text gives 0.
    if (n < 1 || n > highestRate)
        return std::nullopt;
    return n;
}

QString RateText(int perSecond)
{
    return perSecond > 0 ? QStringLiteral("%1/s").arg(perSecond) : QString();
}

QString ReplyError(const Rule &rule)
{
    // No placeholder holds a backslash: where the whole reply's escapes are
    // sound, so are those of the text between its placeholders.
    std::string why;
    if (rule.kind == Kind::echo || !rule.escapes || text::EscapedBytes(rule.reply, &why))
        return {};
    return QStringLiteral("bad escape in reply: %1").arg(QString::fromLocal8Bit(why));
}

QString RuleError(const Rule &rule)
{
    // The reply comes first, so a rule with a bad escape and a bad regex reports the escape alone.
    if (const QString wrong = ReplyError(rule); !wrong.isEmpty())
        return wrong;
    if (rule.kind != Kind::regex)
        return {};
    // The pattern as written, so that the offset is the operator's own.
    const QRegularExpression re(rule.pattern);
    if (re.isValid())
        return {};
    return QStringLiteral("invalid regex: %1 at offset %2").arg(re.errorString()).arg(re.patternErrorOffset());
}

}  // namespace replies
