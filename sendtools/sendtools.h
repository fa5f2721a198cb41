#pragma once
// The sending tools of the main window: the history of the send box
// (Ctrl+Up, Ctrl+Down, Ctrl+R), the commands (Ctrl+1 ... Ctrl+9, the
// Commands window), repeats and sequences with their running list, a file
// sent, every line of the send box sent. All of it sends as Enter does,
// through what the window gives it. Window's thread.

#include "command.h"
#include "history.h"
#include "runs.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTimer;
class QWidget;

// What the tools use of the window.
struct SendBox {
    QPlainTextEdit *box = nullptr;
    // The bytes Enter sends for a line typed in the box; nothing, once the
    // status log has said why, when it stands for none.
    std::function<std::optional<std::string>(const QString &typed)> bytesOf;
    // The socket number of the chosen connection, -1 for none.
    std::function<int()> chosen;
    // The socket numbers in the socket list, in its order.
    std::function<std::vector<int>()> listed;
    // Sends `bytes` to `socket` as Enter does, and says so; `origin` is
    // what a sent line shows sent it ("typed", "command NAME").
    std::function<void(int socket, const std::string &bytes, const std::string &origin)> send;
    // Runs what an item or a key does, showing what it throws as the
    // window's own handlers do: nothing may unwind through Qt.
    std::function<void(const std::function<void()> &run)> guard;
};

class SendTools final : public QObject {
    Q_OBJECT

public:
    static constexpr int keyed = 9;  // Ctrl+1 ... Ctrl+9

    SendTools(QWidget &window, SendBox box);
    ~SendTools() override;

    // The Commands and Connection menus, put in `bar` before `before`.
    void addMenus(QMenuBar &bar, QAction *before);
    QMenu *commandsMenu = nullptr;
    QMenu *connectionMenu = nullptr;
    std::array<QAction *, keyed> commandKeys{};  // hidden while no command is there
    QAction *commandsWindow = nullptr;
    QAction *runningWindow = nullptr;
    QAction *sendAllLines = nullptr;
    QAction *sendFile = nullptr;
    QAction *repeatLastLine = nullptr;
    QAction *historyList = nullptr;

    // A line typed in the send box has gone: the history keeps it.
    void sent(const QString &typed);
    const SentHistory &history() const { return history_; }
    // Ctrl+Up and Ctrl+Down pressed in the send box: the history's previous
    // or next line in its last line. False, the key left to the box, for
    // any other key, or when there is nothing to go to.
    bool browse(const QKeyEvent &key);
    // Puts `line` in the send box's last line, the caret after it.
    void putInLastLine(const QString &line);

    // The commands of a commands file, in the menus and under their keys;
    // false, with its errors (replies::FileErrorsText), when it is wrong.
    // Says "commands: N loaded" in the status log.
    bool loadCommands(const QString &path, QString *error);
    // Commands read from `text` by the Commands window, in force.
    void setCommands(std::vector<commands::Command> commands, const QString &text);
    const std::vector<commands::Command> &commands() const { return commands_; }
    // What they were read from, for the Commands window.
    const QString &commandsText() const { return text_; }
    // Command `index` to the chosen connection, or to every one listed.
    void run(size_t index);

    // Each line of the send box in order, as Enter sends the last.
    void sendEveryLine();
    // The send box's last line every `everyMs`, `times` times (0: until
    // stopped), to the chosen connection.
    void repeatLast(int everyMs, int times);
    // `file` to the chosen connection, its progress shown with Cancel.
    // Returns the run, 0 when none started (why, said to the operator).
    commands::RunId startFile(const commands::FileSend &file);

    // Runs `run` through the window's guard.
    void guarded(const std::function<void()> &run) const { box_.guard ? box_.guard(run) : run(); }

signals:
    void commandsChanged();

private:
    void showCommandKeys();
    void openFileDialogs();
    void openRepeatDialog();
    void openHistoryList();
    std::vector<commands::Target> targets(bool toAll) const;
    QString lastLine() const;

    QWidget &window_;
    SendBox box_;
    SentHistory history_;
    QTimer *saveHistory_;
    int back_ = 0;   // how far back the box's last line is in the history; 0: not browsing
    QString draft_;  // the last line as it was before browsing
    std::vector<commands::Command> commands_;
    QString text_;
};
