#include "commandsfile.h"

#include "escapes.h"
#include "localtext.h"
#include "rule.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace commands {

namespace {

constexpr int longestText = 9998;  // as SendLine takes a line
constexpr int mostTimes = 1000000000;

// The bytes a text as written stands for, or what is wrong with it.
QString unescape(const QString &written, std::string &bytes)
{
    std::string why;
    const std::optional<std::string> read = text::Unescaped(text::LocalText(written), &why);
    if (!read)
        return QStringLiteral("bad escape: %1").arg(QString::fromStdString(why));
    if (read->size() > size_t(longestText))
        return QStringLiteral("text is too long (%1 bytes, at most %2)").arg(read->size()).arg(longestText);
    bytes = *read;
    return {};
}

// Takes the options from the end of `rest`: "every DELAY", "times N" and
// "to all", in any order, each once. Empty on success, else what is wrong.
QString takeOptions(QString &rest, Command &command)
{
    static const QRegularExpression every(QStringLiteral("(?:^|\\s+)every\\s+(\\S+)$"));
    static const QRegularExpression times(QStringLiteral("(?:^|\\s+)times\\s+(\\S+)$"));
    static const QRegularExpression toAll(QStringLiteral("(?:^|\\s+)to\\s+all$"));
    bool everySeen = false, timesSeen = false, toAllSeen = false;
    for (;;) {
        QRegularExpressionMatch m;
        if (m = every.match(rest); m.hasMatch()) {
            if (everySeen)
                return QStringLiteral("'every' given twice");
            everySeen = true;
            const std::optional<int> ms = replies::ParseDelay(m.captured(1));
            if (!ms || *ms == 0)
                return QStringLiteral("bad interval '%1'").arg(m.captured(1));
            command.everyMs = *ms;
        } else if (m = times.match(rest); m.hasMatch()) {
            if (timesSeen)
                return QStringLiteral("'times' given twice");
            timesSeen = true;
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
            const QString n = m.captured(1);
            if (!digits.match(n).hasMatch() || n.toLongLong() < 1 || n.toLongLong() > mostTimes)
                return QStringLiteral("bad count '%1'").arg(n);
            command.times = n.toInt();
        } else if (m = toAll.match(rest); m.hasMatch()) {
            if (toAllSeen)
                return QStringLiteral("'to all' given twice");
            toAllSeen = true;
            command.toAll = true;
        } else {
            break;
        }
        rest.truncate(m.capturedStart());
    }
    if (command.times > 0 && command.everyMs == 0)
        return QStringLiteral("'times' needs 'every'");
    return {};
}

// One command line (not indented, neither blank nor a comment); empty on
// success.
QString parseCommand(const QString &line, Command &command)
{
    const qsizetype arrow = line.indexOf(QLatin1String("=>"));
    if (arrow == -1)
        return QStringLiteral("missing '=>'");
    command.name = line.left(arrow).trimmed();
    if (command.name.isEmpty())
        return QStringLiteral("missing name");
    QString rest = line.mid(arrow + 2).trimmed();
    if (const QString wrong = takeOptions(rest, command); !wrong.isEmpty())
        return wrong;
    Step send;
    send.written = rest.trimmed();
    if (const QString wrong = unescape(send.written, send.bytes); !wrong.isEmpty())
        return wrong;
    command.steps.push_back(send);
    return {};
}

// One step line, trimmed; empty on success.
QString parseStep(const QString &line, Step &step)
{
    const qsizetype space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString word = space == -1 ? line : line.left(space);
    QString rest = space == -1 ? QString() : line.mid(space + 1).trimmed();
    if (word == QLatin1String("send")) {
        step.kind = StepKind::send;
        step.written = rest;
        return unescape(step.written, step.bytes);
    }
    if (word == QLatin1String("wait")) {
        step.kind = StepKind::wait;
        const std::optional<int> ms = replies::ParseDelay(rest);
        if (!ms || *ms == 0)
            return QStringLiteral("bad delay '%1'").arg(rest);
        step.ms = *ms;
        return {};
    }
    if (word != QLatin1String("expect"))
        return QStringLiteral("unknown step '%1'").arg(word);
    step.kind = StepKind::expect;
    step.ms = defaultExpectMs;
    static const QRegularExpression within(QStringLiteral("(?:^|\\s+)within\\s+(\\S+)$"));
    if (const QRegularExpressionMatch m = within.match(rest); m.hasMatch()) {
        const std::optional<int> ms = replies::ParseDelay(m.captured(1));
        if (!ms || *ms == 0)
            return QStringLiteral("bad delay '%1'").arg(m.captured(1));
        step.ms = *ms;
        rest.truncate(m.capturedStart());
    }
    step.written = rest.trimmed();
    if (step.written.isEmpty())
        return QStringLiteral("missing pattern");
    const QRegularExpression re(step.written);
    if (!re.isValid())
        return QStringLiteral("invalid regex: %1 at offset %2").arg(re.errorString()).arg(re.patternErrorOffset());
    return {};
}

}  // namespace

Parsed ParseCommands(const QString &text)
{
    Parsed parsed;
    QHash<QString, int> named;  // the line each name was given on
    // The command whose indented lines are its steps: one with no text,
    // just read. `skipping`: the last command line was wrong, and so are
    // its steps, unread.
    Command *open = nullptr;
    bool skipping = false;
    const auto close = [&] {
        if (open && open->sequence && open->steps.empty())
            open->sequence = false;
        if (open && !open->sequence)
            open->steps.assign(1, Step{});  // no step came: a command sending an empty line
        open = nullptr;
    };
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString &raw = lines[i];
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const bool indented = raw.front() == u' ' || raw.front() == u'\t';
        if (indented) {
            if (skipping)
                continue;
            if (!open) {
                parsed.errors.push_back({i + 1, QStringLiteral("a step belongs under a command with no text")});
                continue;
            }
            Step step;
            if (const QString wrong = parseStep(line, step); !wrong.isEmpty()) {
                parsed.errors.push_back({i + 1, wrong});
                continue;
            }
            open->sequence = true;
            open->steps.push_back(step);
            continue;
        }
        close();
        Command command;
        QString wrong = parseCommand(line, command);
        if (wrong.isEmpty() && named.contains(command.name))
            wrong = QStringLiteral("name '%1' is used before, on line %2").arg(command.name).arg(named[command.name]);
        skipping = !wrong.isEmpty();
        if (skipping) {
            parsed.errors.push_back({i + 1, wrong});
            continue;
        }
        named.insert(command.name, i + 1);
        parsed.commands.push_back(command);
        if (command.steps.front().written.isEmpty()) {
            open = &parsed.commands.back();
            open->sequence = true;
            open->steps.clear();
        }
    }
    close();
    return parsed;
}

QString FormatCommands(const std::vector<Command> &commands)
{
    QString out;
    for (const Command &c : commands) {
        out += c.name + QLatin1String(" =>");
        if (!c.sequence) {
            const QString &text = c.steps.empty() ? QString() : c.steps.front().written;
            if (!text.isEmpty())
                out += u' ' + text;
            out += OptionsText(c) + u'\n';
            continue;
        }
        out += OptionsText(c) + u'\n';
        for (const Step &step : c.steps)
            out += QLatin1String("  ") + StepText(step) + u'\n';
    }
    return out;
}

bool ReadCommandsFile(const QString &path, Parsed &parsed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        parsed = {};
        parsed.errors.push_back({0, file.errorString()});
        return false;
    }
    parsed = ParseCommands(QString::fromUtf8(file.readAll()));
    return parsed.errors.empty();
}

bool WriteCommandsFile(const QString &path, const QString &text, QString *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

}  // namespace commands
