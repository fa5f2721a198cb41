#include "rulesfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

namespace replies {

namespace {

const QLatin1String quotedWord("quoted ");

// Takes the options from the end of `rest`: "once", "after DELAY" and "at
// most RATE", in any order. Empty on success, else what is wrong.
QString takeOptions(QString &rest, Rule &rule)
{
    static const QRegularExpression once(QStringLiteral("(?:^|\\s+)once$"));
    static const QRegularExpression after(QStringLiteral("(?:^|\\s+)after\\s+(\\S+)$"));
    // Only a rate's own form is taken: a reply that ends "at most five" read
    // as it always has.
    static const QRegularExpression atMost(QStringLiteral("(?:^|\\s+)at\\s+most\\s+([0-9]+/s)$"));
    for (int round = 0; round < 3; ++round) {
        QRegularExpressionMatch m = once.match(rest);
        if (m.hasMatch() && !rule.once) {
            rule.once = true;
        } else if (m = after.match(rest); m.hasMatch() && rule.delayMs == 0) {
            const std::optional<int> delay = ParseDelay(m.captured(1));
            if (!delay || *delay == 0)
                return QStringLiteral("bad delay '%1'").arg(m.captured(1));
            rule.delayMs = *delay;
        } else if (m = atMost.match(rest); m.hasMatch() && rule.perSecond == 0) {
            const std::optional<int> rate = ParseRate(m.captured(1));
            if (!rate || *rate == 0)
                return QStringLiteral("bad rate '%1'").arg(m.captured(1));
            rule.perSecond = *rate;
        } else {
            break;
        }
        rest.truncate(m.capturedStart());
    }
    return {};
}

void skipBlanks(const QString &line, qsizetype &at)
{
    while (at < line.size() && line[at].isSpace())
        ++at;
}

// The quoted text at `at` in `line` ("..." with \" \\ \t \r \n), `at` moved
// past its closing quote. Empty on success, else what is wrong.
QString takeQuoted(const QString &line, qsizetype &at, QString &text)
{
    skipBlanks(line, at);
    if (at == line.size() || line[at] != u'"')
        return QStringLiteral("missing '\"'");
    text.clear();
    for (++at; at < line.size(); ++at) {
        const QChar c = line[at];
        if (c == u'"') {
            ++at;
            return {};
        }
        if (c != u'\\') {
            text += c;
            continue;
        }
        if (++at == line.size())
            break;
        switch (line[at].unicode()) {
        case u'"':
        case u'\\':
            text += line[at];
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        case u'n':
            text += u'\n';
            break;
        default:
            return QStringLiteral("unknown escape '\\%1'").arg(line[at]);
        }
    }
    return QStringLiteral("missing closing '\"'");
}

QString quote(const QString &text)
{
    QString out(u'"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out + u'"';
}

// The pattern and reply of a line marked "quoted", from `at` on, and the
// options after them. Empty on success.
QString parseQuoted(const QString &line, qsizetype at, Rule &rule)
{
    if (QString wrong = takeQuoted(line, at, rule.pattern); !wrong.isEmpty())
        return wrong;
    skipBlanks(line, at);
    if (!QStringView(line).mid(at).startsWith(u"=>"))
        return QStringLiteral("missing '=>'");
    at += 2;
    if (QString wrong = takeQuoted(line, at, rule.reply); !wrong.isEmpty())
        return wrong;
    QString rest = line.mid(at).trimmed();
    if (QString wrong = takeOptions(rest, rule); !wrong.isEmpty())
        return wrong;
    if (!rest.isEmpty())
        return QStringLiteral("unexpected '%1' after the reply").arg(rest);
    if (rule.pattern.isEmpty())
        return QStringLiteral("missing pattern");
    return {};
}

// One rule line (neither blank nor a comment), its regex not compiled;
// empty on success.
QString parseLine(QString line, Rule &rule)
{
    if (line.startsWith(QLatin1String("off "))) {
        rule.on = false;
        line = line.mid(4).trimmed();
    }
    // Marked, the pattern and the reply are quoted, so that they may hold
    // what a plain line cannot: "=>" in a pattern, a reply ending in an
    // option's words, blanks at either end, line ends. A plain line reads
    // as it always has.
    const bool quoted = line.startsWith(quotedWord);
    if (quoted)
        line = line.mid(quotedWord.size()).trimmed();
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
    if (quoted)
        return parseQuoted(line, space, rule);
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
    return {};
}

// Whether a regex read is compiled to see that it is sound, or taken as
// sound: the rules read back from what was made of them, whose regexes
// were compiled before.
enum class Regexes { checked, trusted };

// `escapes`: whether the replies' backslashes begin escapes here; an
// "escapes on" or "escapes off" line changes it.
void parseInto(Parsed &parsed, int number, const QString &text, bool &escapes, Regexes regexes = Regexes::checked)
{
    const QString line = text.trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
        return;
    if (line == QLatin1String("escapes on") || line == QLatin1String("escapes off")) {
        escapes = line.endsWith(QLatin1String("on"));
        return;
    }
    Rule rule;
    rule.escapes = escapes;
    QString wrong = parseLine(line, rule);
    if (wrong.isEmpty() && regexes == Regexes::checked)
        wrong = RuleError(rule);
    if (wrong.isEmpty())
        parsed.rules.push_back(rule);
    else
        parsed.errors.push_back({number, wrong});
}

QString options(const Rule &r)
{
    QString out;
    if (r.delayMs > 0)
        out += QLatin1String(" after ") + DelayText(r.delayMs);
    if (r.once)
        out += QLatin1String(" once");
    if (r.perSecond > 0)
        out += QLatin1String(" at most ") + RateText(r.perSecond);
    return out;
}

QString plainLine(const Rule &r)
{
    QString out = r.on ? QString() : QStringLiteral("off ");
    out += KindName(r.kind);
    if (r.kind != Kind::echo)
        out += u' ' + r.pattern + QLatin1String(" => ") + r.reply;
    return out + options(r);
}

QString quotedLine(const Rule &r)
{
    QString out = r.on ? QString() : QStringLiteral("off ");
    out += quotedWord + KindName(r.kind);
    if (r.kind != Kind::echo)
        out += u' ' + quote(r.pattern) + QLatin1String(" => ") + quote(r.reply);
    return out + options(r);
}

Parsed parseBytes(QByteArray bytes, Regexes regexes, bool escapes = false)
{
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3);
    // As a text file is read: a line may end in CR LF.
    bytes.removeIf([](char c) { return c == '\r'; });
    Parsed parsed;
    int number = 0;
    for (qsizetype start = 0; start <= bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end == -1)
            end = bytes.size();
        ++number;
        // Stateless: a sequence cut short by the line's end is wrong too.
        QStringDecoder decode(QStringConverter::Utf8,
                              QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        const QString line = decode(QByteArrayView(bytes).sliced(start, end - start));
        // A comment is no rule: what it holds is left alone.
        if (decode.hasError() && !line.trimmed().startsWith(u'#'))
            parsed.errors.push_back({number, QStringLiteral("invalid UTF-8")});
        else
            parseInto(parsed, number, line, escapes, regexes);
        start = end + 1;
    }
    return parsed;
}

// The rule's line: plain when that reads back as the rule, else quoted.
QString ruleLine(const Rule &r)
{
    QString plain = plainLine(r);
    const Parsed back = parseBytes(plain.toUtf8(), Regexes::trusted, r.escapes);
    if (back.errors.empty() && back.rules.size() == 1 && back.rules[0] == r)
        return plain;
    return quotedLine(r);
}

}  // namespace

Parsed ParseRules(const QString &text)
{
    Parsed parsed;
    const QStringList lines = text.split(u'\n');
    bool escapes = false;
    for (int i = 0; i < lines.size(); ++i)
        parseInto(parsed, i + 1, lines[i], escapes);
    return parsed;
}

Parsed ParseRulesFile(QByteArray bytes)
{
    return parseBytes(std::move(bytes), Regexes::checked);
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
        out += ruleLine(r) + u'\n';
    }
    return out;
}

QString SaveError(const std::vector<Rule> &rules)
{
    for (size_t i = 0; i < rules.size(); ++i) {
        const Rule &r = rules[i];
        QString wrong;
        if (r.kind != Kind::echo && r.pattern.isEmpty())
            wrong = QStringLiteral("missing pattern");
        else if (r.delayMs < 0 || (r.delayMs > 0 && ParseDelay(DelayText(r.delayMs)) != r.delayMs))
            wrong = QStringLiteral("bad delay '%1'").arg(r.delayMs);
        else if (r.perSecond < 0 || (r.perSecond > 0 && ParseRate(RateText(r.perSecond)) != r.perSecond))
            wrong = QStringLiteral("bad rate '%1'").arg(r.perSecond);
        else if (!r.pattern.isValidUtf16() || !r.reply.isValidUtf16())
            wrong = QStringLiteral("not text that UTF-8 can hold");
        else
            wrong = RuleError(r);
        if (!wrong.isEmpty())
            return QStringLiteral("rule %1: %2").arg(i + 1).arg(wrong);
    }
    return {};
}

bool ReadRulesFile(const QString &path, Parsed &parsed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        parsed = {};
        parsed.errors.push_back({0, file.errorString()});
        return false;
    }
    parsed = ParseRulesFile(file.readAll());
    return parsed.errors.empty();
}

bool WriteRulesFile(const QString &path, const std::vector<Rule> &rules, QString *error)
{
    QString refused = SaveError(rules);
    QByteArray text;
    if (refused.isEmpty()) {
        text = FormatRules(rules).toUtf8();
        // What is written must load as it was: a rule that would not is
        // refused rather than written otherwise. (Its regexes were compiled
        // by SaveError.)
        const Parsed back = parseBytes(text, Regexes::trusted);
        for (size_t i = 0; i < rules.size() && refused.isEmpty(); ++i)
            if (!back.errors.empty() || back.rules.size() != rules.size() || !(back.rules[i] == rules[i]))
                refused = QStringLiteral("rule %1 would not read back as it is").arg(i + 1);
    }
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) >= 0 && file.commit())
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

QString FileErrorsText(const QString &path, const std::vector<ParseError> &errors)
{
    QStringList lines;
    for (const ParseError &e : errors)
        lines << FileErrorText(path, e);
    return lines.join(u'\n');
}

}  // namespace replies
