#include "rulesfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace replies {

namespace {

// Takes the options from the end of `rest`: "once" and "after DELAY", in
// either order. Empty on success, else what is wrong.
QString takeOptions(QString &rest, Rule &rule)
{
    static const QRegularExpression once(QStringLiteral("(?:^|\\s+)once$"));
    static const QRegularExpression after(QStringLiteral("(?:^|\\s+)after\\s+(\\S+)$"));
    for (int round = 0; round < 2; ++round) {
        QRegularExpressionMatch m = once.match(rest);
        if (m.hasMatch() && !rule.once) {
            rule.once = true;
        } else if (m = after.match(rest); m.hasMatch() && rule.delayMs == 0) {
            const std::optional<int> delay = ParseDelay(m.captured(1));
            if (!delay || *delay == 0)
                return QStringLiteral("bad delay '%1'").arg(m.captured(1));
            rule.delayMs = *delay;
        } else {
            break;
        }
        rest.truncate(m.capturedStart());
    }
    return {};
}

// One rule line (neither blank nor a comment); empty on success.
QString parseLine(QString line, Rule &rule)
{
    if (line.startsWith(QLatin1String("off "))) {
        rule.on = false;
        line = line.mid(4).trimmed();
    }
    const qsizetype space = line.indexOf(u' ');
    const QString word = space == -1 ? line : line.left(space);
    const std::optional<Kind> kind = KindNamed(word);
    if (!kind)
        return QStringLiteral("unknown kind '%1'").arg(word);
    rule.kind = *kind;
    QString rest = space == -1 ? QString() : line.mid(space + 1).trimmed();
    if (rule.kind == Kind::echo) {
        if (const QString wrong = takeOptions(rest, rule); !wrong.isEmpty())
            return wrong;
        return rest.isEmpty() ? QString() : QStringLiteral("echo takes no pattern: '%1'").arg(rest);
    }
    const qsizetype arrow = rest.indexOf(QLatin1String("=>"));
    if (arrow == -1)
        return QStringLiteral("missing '=>'");
    rule.pattern = rest.left(arrow).trimmed();
    if (rule.pattern.isEmpty())
        return QStringLiteral("missing pattern");
    rest = rest.mid(arrow + 2).trimmed();
    if (const QString wrong = takeOptions(rest, rule); !wrong.isEmpty())
        return wrong;
    rule.reply = rest;
    return RuleError(rule);
}

}  // namespace

Parsed ParseRules(const QString &text)
{
    Parsed parsed;
    const QStringList lines = text.split(u'\n');
    bool escapes = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line == QLatin1String("escapes on") || line == QLatin1String("escapes off")) {
            escapes = line.endsWith(QLatin1String("on"));
            continue;
        }
        Rule rule;
        rule.escapes = escapes;
        const QString wrong = parseLine(line, rule);
        if (wrong.isEmpty())
            parsed.rules.push_back(rule);
        else
            parsed.errors.push_back({i + 1, wrong});
    }
    return parsed;
}

QString FormatRules(const std::vector<Rule> &rules)
{
    QString out;
    bool escapes = false;
    for (const Rule &r : rules) {
        if (r.escapes != escapes) {
            escapes = r.escapes;
            out += escapes ? QLatin1String("escapes on\n") : QLatin1String("escapes off\n");
        }
        if (!r.on)
            out += QLatin1String("off ");
        out += KindName(r.kind);
        if (r.kind != Kind::echo)
            out += u' ' + r.pattern + QLatin1String(" => ") + r.reply;
        if (r.delayMs > 0)
            out += QLatin1String(" after ") + DelayText(r.delayMs);
        if (r.once)
            out += QLatin1String(" once");
        out += u'\n';
    }
    return out;
}

bool ReadRulesFile(const QString &path, Parsed &parsed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        parsed = {};
        parsed.errors.push_back({0, file.errorString()});
        return false;
    }
    parsed = ParseRules(QString::fromUtf8(file.readAll()));
    return parsed.errors.empty();
}

bool WriteRulesFile(const QString &path, const std::vector<Rule> &rules, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(FormatRules(rules).toUtf8()) >= 0 &&
        file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

QString FileErrorText(const QString &path, const ParseError &error)
{
    if (error.line == 0)
        return QStringLiteral("%1: %2").arg(path, error.what);
    return QStringLiteral("%1:%2: %3").arg(path).arg(error.line).arg(error.what);
}

}  // namespace replies
