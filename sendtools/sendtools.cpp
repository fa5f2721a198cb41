#include "sendtools.h"

#include "commandsfile.h"
#include "commandswindow.h"
#include "fileprogress.h"
#include "historylist.h"
#include "repeatdialog.h"
#include "runningwindow.h"

#include "display.h"
#include "format.h"
#include "localtext.h"
#include "net.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

namespace {

// Saved a second after the last line went, not at each: a line sent a
// thousand times a minute would rewrite the settings as often.
constexpr int saveAfterMs = 1000;

// What the menu shows of a command: its key's digit and its name.
QString keyedName(int i, const QString &name)
{
    QString shown = name;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QStringLiteral("&%1 %2").arg(i + 1).arg(shown);
}

}  // namespace

SendTools::SendTools(QWidget &window, SendBox box)
    : QObject(&window), window_(window), box_(std::move(box)), saveHistory_(new QTimer(this))
{
    saveHistory_->setSingleShot(true);
    saveHistory_->setInterval(saveAfterMs);
    connect(saveHistory_, &QTimer::timeout, this, [this] { history_.save(); });
}

SendTools::~SendTools()
{
    if (saveHistory_->isActive())
        history_.save();
}

void SendTools::addMenus(QMenuBar &bar, QAction *before)
{
    commandsMenu = new QMenu(tr("&Commands"), &bar);  // owned by the bar
    for (int i = 0; i < keyed; ++i) {
        QAction *key = commandsMenu->addAction(QString());
        key->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        key->setVisible(false);
        connect(key, &QAction::triggered, this, [this, i] { guarded([&] { run(size_t(i)); }); });
        commandKeys[size_t(i)] = key;
    }
    commandsMenu->addSeparator();
    commandsWindow = commandsMenu->addAction(tr("&Commands..."), this,
                                             [this] { guarded([&] { ShowCommandsWindow(window_, *this); }); });
    runningWindow = commandsMenu->addAction(tr("&Running..."), this, [this] { guarded([&] { ShowRunningWindow(window_); }); });
    bar.insertMenu(before, commandsMenu);

    connectionMenu = new QMenu(tr("C&onnection"), &bar);  // owned by the bar
    sendAllLines = connectionMenu->addAction(tr("Send &All Lines"), this, [this] { guarded([&] { sendEveryLine(); }); });
    sendFile = connectionMenu->addAction(tr("Send &File..."), this, [this] { guarded([&] { openFileDialogs(); }); });
    repeatLastLine = connectionMenu->addAction(tr("&Repeat Last Line..."), this,
                                               [this] { guarded([&] { openRepeatDialog(); }); });
    connectionMenu->addSeparator();
    historyList = connectionMenu->addAction(tr("Sent &History..."), this, [this] { guarded([&] { openHistoryList(); }); });
    historyList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // What needs a chosen connection is offered with one.
    connect(connectionMenu, &QMenu::aboutToShow, this, [this] {
        const bool chosen = box_.chosen() != -1;
        for (QAction *action : {sendAllLines, sendFile, repeatLastLine})
            action->setEnabled(chosen);
    });
    bar.insertMenu(before, connectionMenu);
    showCommandKeys();
}

void SendTools::sent(const QString &typed)
{
    back_ = 0;
    if (history_.add(typed))
        saveHistory_->start();
}

bool SendTools::browse(const QKeyEvent &key)
{
    const bool up = key.key() == Qt::Key_Up;
    if ((!up && key.key() != Qt::Key_Down) || key.modifiers() != Qt::ControlModifier)
        return false;
    const QStringList &lines = history_.lines();
    if (up ? back_ >= lines.size() : back_ == 0)
        return false;
    if (up && back_ == 0)
        draft_ = lastLine();
    back_ += up ? 1 : -1;
    putInLastLine(back_ == 0 ? draft_ : lines[lines.size() - back_]);
    return true;
}

QString SendTools::lastLine() const
{
    return box_.box->document()->lastBlock().text();
}

void SendTools::putInLastLine(const QString &line)
{
    QTextCursor cursor(box_.box->document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(line);
    box_.box->setTextCursor(cursor);
    box_.box->ensureCursorVisible();
}

void SendTools::openHistoryList()
{
    auto *list = new HistoryList(history_.lines(), &window_);  // deletes itself once closed
    connect(list, &HistoryList::chosen, this, [this](const QString &line) {
        guarded([&] {
            back_ = 0;
            putInLastLine(line);
            box_.box->setFocus();
        });
    });
    list->show();
    list->activateWindow();
}

bool SendTools::loadCommands(const QString &path, QString *error)
{
    commands::Parsed parsed;
    if (!commands::ReadCommandsFile(path, parsed)) {
        if (error)
            *error = replies::FileErrorsText(path, parsed.errors);
        return false;
    }
    QFile file(path);
    const QString text = file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                                          : commands::FormatCommands(parsed.commands);
    setCommands(std::move(parsed.commands), text);
    const size_t n = commands_.size();
    display::AppendLine(StatusMemo, text::Format("commands: %zu loaded", n));
    return true;
}

void SendTools::setCommands(std::vector<commands::Command> commands, const QString &text)
{
    commands_ = std::move(commands);
    text_ = text;
    showCommandKeys();
    emit commandsChanged();
}

void SendTools::showCommandKeys()
{
    for (size_t i = 0; i < commandKeys.size(); ++i) {
        QAction *key = commandKeys[i];
        if (!key)
            continue;
        key->setVisible(i < commands_.size());
        key->setText(i < commands_.size() ? keyedName(int(i), commands_[i].name) : QString());
    }
}

std::vector<commands::Target> SendTools::targets(bool toAll) const
{
    std::vector<int> sockets = toAll ? box_.listed() : std::vector<int>{box_.chosen()};
    std::vector<commands::Target> found;
    for (int s : sockets)
        if (const std::uint64_t id = s == -1 ? 0 : net::ConnectionId(s); id != 0)
            found.push_back({s, id});
    return found;
}

void SendTools::run(size_t index)
{
    if (index >= commands_.size())
        return;
    const commands::Command &command = commands_[index];
    if (!commands::SentAtOnce(command)) {
        commands::Start(command, targets(command.toAll));
        return;
    }
    // Sent here and now, as Enter sends: to each listed number, as the
    // list holds it, as Send to All Connections does.
    const std::vector<int> sockets = command.toAll ? box_.listed() : std::vector<int>{box_.chosen()};
    const std::string origin = command.name.isEmpty() ? std::string("command") : "command " + text::LocalText(command.name);
    for (int s : sockets)
        if (s != -1)
            box_.send(s, command.steps.front().bytes, origin);
}

void SendTools::sendEveryLine()
{
    const int s = box_.chosen();
    if (s == -1)
        return;
    // The text after the last line break is where the next line is typed:
    // sent only if something is there.
    for (QTextBlock block = box_.box->document()->begin(); block.isValid(); block = block.next()) {
        if (block == box_.box->document()->lastBlock() && block.text().isEmpty() && block != box_.box->document()->begin())
            break;
        const QString typed = block.text();
        const std::optional<std::string> bytes = box_.bytesOf(typed);
        if (!bytes)
            return;
        box_.send(s, *bytes, "typed");
        sent(typed);
    }
}

void SendTools::repeatLast(int everyMs, int times)
{
    const QString typed = lastLine();
    const std::optional<std::string> bytes = box_.bytesOf(typed);
    if (!bytes)
        return;
    commands::Command repeat;
    repeat.name = typed;
    repeat.steps.push_back({commands::StepKind::send, typed, *bytes, 0});
    repeat.everyMs = everyMs;
    repeat.times = times;
    if (!commands::Start(repeat, targets(false)).empty())
        sent(typed);
}

void SendTools::openRepeatDialog()
{
    auto *dialog = new RepeatDialog(&window_);  // deletes itself once closed
    connect(dialog, &RepeatDialog::chosen, this,
            [this](int everyMs, int times) { guarded([&] { repeatLast(everyMs, times); }); });
    dialog->show();
}

commands::RunId SendTools::startFile(const commands::FileSend &file)
{
    const std::vector<commands::Target> to = targets(false);
    if (to.empty())
        return 0;
    QString why;
    const commands::RunId run = commands::SendFile(file, to.front(), &why);
    if (run == 0) {
        QMessageBox::warning(&window_, tr("Send file"), tr("%1 cannot be read: %2").arg(file.path, why));
        return 0;
    }
    ShowFileProgress(window_, run, file.path);
    return run;
}

void SendTools::openFileDialogs()
{
    const QString path = QFileDialog::getOpenFileName(&window_, tr("Send file"));
    if (path.isEmpty())
        return;
    auto *dialog = new FileSendDialog(path, &window_);  // deletes itself once closed
    connect(dialog, &FileSendDialog::chosen, this,
            [this](const commands::FileSend &file) { guarded([&] { startFile(file); }); });
    dialog->show();
}
