// The sending tools in the main window, with real key events and real
// clients on 127.0.0.1: the send box's history, the commands and their
// keys, every line sent, repeats and their running list, a file sent.

#include "commandline.h"
#include "commandsfile.h"
#include "commandstesting.h"
#include "commandswindow.h"
#include "display.h"
#include "fileprogress.h"
#include "fixtures.h"
#include "formwindow.h"
#include "historylist.h"
#include "net.h"
#include "repeatdialog.h"
#include "runningwindow.h"
#include "runs.h"
#include "sendmenu.h"
#include "sendtools.h"
#include "startoptions.h"
#include "startup.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <sys/socket.h>

#include <memory>
#include <optional>

using namespace support;

namespace {

const QString historyKey = QStringLiteral("send/history");

// The serving window, and what the sending tools' tests read of it.
struct Window : ServingForm {
    QString lastLine() const { return form.Memo2->document()->lastBlock().text(); }
    // The status lines from `from` on.
    QStringList statusFrom(qsizetype from) const { return lines(form.Memo3).mid(from); }
};

using Client = FormClient;

QString sendTo(int socket, const QString &text)
{
    return QStringLiteral("send to %1 : |%2|").arg(socket).arg(text);
}

bool runsEnd()
{
    return waitFor([] { return commands::RunsIdle(); }, 10000);
}

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

}  // namespace

class TestSending : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings().remove(historyKey); }
    void cleanup()
    {
        commands::StopAll();
        QVERIFY(runsEnd());
        QSettings().remove(historyKey);
    }

    void enterKeepsWhatWasSent();
    void historyKeys_data();
    void historyKeys();
    void historyRemembered_data();
    void historyRemembered();
    void historyListFindsAndChooses();
    void commandKeysSendToTheChosenConnection();
    void commandsWindowSaysWhatIsWrong();
    void sendAllLinesInOrder();
    void repeatLastLineAndStopItFromTheList();
    void fileSentWithProgressAndCancel();
    void everyToolSendsAsEnterDoes_data();
    void everyToolSendsAsEnterDoes();
};

// Enter keeps the line it sent, once when sent again straight after; Enter
// with no connection chosen sends nothing and keeps nothing.
void TestSending::enterKeepsWhatWasSent()
{
    Window w;
    Client c(w);
    w.form.Memo2->setFocus();
    QTest::keyClicks(w.form.Memo2, "unsent");
    w.key(Qt::Key_Return);
    QVERIFY(w.tools().history().lines().isEmpty());
    c.choose(w);
    w.form.Memo2->setFocus();
    for (const char *typed : {"a", "b", "b", "c", "b"}) {
        QTest::keyClicks(w.form.Memo2, typed);
        w.key(Qt::Key_Return);
        QCOMPARE(c.line(), std::optional<std::string>(typed));
    }
    QCOMPARE(w.tools().history().lines(), (QStringList{"a", "b", "c", "b"}));
    // An empty line sent is kept too: it is what went.
    w.key(Qt::Key_Return);
    QCOMPARE(c.line(), std::optional<std::string>(""));
    QCOMPARE(w.tools().history().lines().last(), QString());
}

void TestSending::historyKeys_data()
{
    QTest::addColumn<QString>("typed");         // in the last line before the keys
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QString>("firstLine");     // the send box's first line stays
    const auto up = Qt::CTRL | Qt::Key_Up;
    const auto down = Qt::CTRL | Qt::Key_Down;
    using Keys = QList<QKeyCombination>;
    QTest::newRow("Ctrl+Up: the newest") << "" << Keys{up} << "three" << "above";
    QTest::newRow("Ctrl+Up twice") << "" << Keys{up, up} << "two" << "above";
    QTest::newRow("past the oldest it stays") << "" << Keys{up, up, up, up} << "one" << "above";
    QTest::newRow("and back down") << "" << Keys{up, up, up, down} << "two" << "above";
    QTest::newRow("past the newest: what was typed") << "dra" << Keys{up, up, down, down} << "dra" << "above";
    QTest::newRow("Ctrl+Down alone: as typed") << "dra" << Keys{down} << "dra" << "above";
    QTest::newRow("plain Up moves the caret, not the history") << "dra" << Keys{Qt::Key_Up} << "dra" << "above";
}

// Ctrl+Up and Ctrl+Down put the history's lines into the send box's last
// line; the lines above it stay.
void TestSending::historyKeys()
{
    QFETCH(QString, typed);
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, lastLine);
    QFETCH(QString, firstLine);
    Window w;
    for (const char *line : {"one", "two", "three"})
        w.tools().sent(line);
    w.form.Memo2->setPlainText("above\n" + typed);
    w.form.Memo2->moveCursor(QTextCursor::End);
    w.form.Memo2->setFocus();
    for (QKeyCombination k : keys)
        w.key(k);
    QCOMPARE(w.lastLine(), lastLine);
    QCOMPARE(w.form.Memo2->document()->firstBlock().text(), firstLine);
    const bool plainArrow = keys.size() == 1 && keys[0].keyboardModifiers() == Qt::NoModifier;
    QCOMPARE(w.form.Memo2->textCursor().block() == w.form.Memo2->document()->firstBlock(), plainArrow);
    if (!plainArrow)
        QCOMPARE(w.form.Memo2->textCursor().position(), w.form.Memo2->document()->characterCount() - 1);
}

void TestSending::historyRemembered_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("size");  // of each line
    QTest::addColumn<int>("kept");  // in the next run
    QTest::newRow("a few") << 3 << 4 << 3;
    QTest::newRow("the last thousand") << 1005 << 4 << 1000;
    QTest::newRow("long lines: the newest mebibyte") << 300 << 9000 << int(SentHistory::remembered / 9000);
}

// The next run finds the lines the last one sent, as many as it keeps.
void TestSending::historyRemembered()
{
    QFETCH(int, sent);
    QFETCH(int, size);
    QFETCH(int, kept);
    const auto line = [size](int k) { return QString::number(k).rightJustified(size, '0'); };
    {
        Window w;
        for (int k = 0; k < sent; ++k)
            w.tools().sent(line(k));
        QCOMPARE(w.tools().history().lines().size(), std::min(sent, SentHistory::most));
    }
    Window w;
    const QStringList lines = w.tools().history().lines();
    QCOMPARE(lines.size(), kept);
    QCOMPARE(lines.first(), line(sent - kept));
    QCOMPARE(lines.last(), line(sent - 1));
    w.form.Memo2->setFocus();
    w.key(Qt::CTRL | Qt::Key_Up);
    QCOMPARE(w.lastLine(), line(sent - 1));
}

// Ctrl+R: the lines newest first, narrowed by what is typed; Enter puts
// the chosen one in the send box's last line.
void TestSending::historyListFindsAndChooses()
{
    Window w;
    for (const char *line : {"AT+RESET", "AT+STATUS?", "PING", "AT+STATE"})
        w.tools().sent(line);
    w.form.Memo2->setPlainText("kept\n");
    w.form.Memo2->setFocus();
    w.key(Qt::CTRL | Qt::Key_R);
    QPointer<HistoryList> list = shownChild<HistoryList>(w.form, "history");
    QVERIFY(list);
    // As a window manager would, once it is on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(list));
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list));
    auto *items = list->findChild<QListWidget *>("lines");
    QCOMPARE(items->item(0)->text(), QString("AT+STATE"));
    QTest::keyClicks(QApplication::focusWidget(), "stat");
    QCOMPARE(items->currentItem()->text(), QString("AT+STATE"));
    QVERIFY(items->item(1)->isHidden());  // PING
    QVERIFY(items->item(3)->isHidden());  // AT+RESET
    w.key(Qt::Key_Down);
    QCOMPARE(items->currentItem()->text(), QString("AT+STATUS?"));
    w.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return !list || !list->isVisible(); }, 5000));
    QCOMPARE(w.form.Memo2->toPlainText(), QString("kept\nAT+STATUS?"));
    w.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.form.Memo2));
}

// The commands of --commands, in the Commands menu by name; Ctrl+1 sends
// to the chosen connection alone, a "to all" command to every one listed,
// a repeat its five lines.
void TestSending::commandKeysSendToTheChosenConnection()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "device.commands",
                                   "hello => HELLO\\x21\nall => EVERYONE to all\nticks => TICK every 50ms times 5\n");
    const CommandLine line = ReadCommandLine({"lineserver", "--commands", path});
    QVERIFY2(!line.exitStatus, qPrintable(line.output));
    Window w;
    StartAsAsked(w.form, line.options);
    QCOMPARE(lines(w.form.Memo3).last(), QString("commands: 3 loaded"));
    Client other(w);
    Client chosen(w);
    chosen.choose(w);

    const std::array<QAction *, SendTools::keyed> &keys = w.tools().commandKeys;
    QCOMPARE(keys[0]->text(), QString("&1 hello"));
    QCOMPARE(keys[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    QCOMPARE(keys[2]->text(), QString("&3 ticks"));
    QVERIFY(keys[2]->isVisible());
    QVERIFY(!keys[3]->isVisible());
    QVERIFY(w.tools().commandsMenu->actions().contains(keys[0]));

    w.form.Memo2->setFocus();
    w.key(Qt::CTRL | Qt::Key_1);
    QCOMPARE(chosen.line(), std::optional<std::string>("HELLO!"));
    QCOMPARE(lines(w.form.Memo3).last(), sendTo(chosen.socket(), "HELLO!"));
    w.key(Qt::CTRL | Qt::Key_2);
    QCOMPARE(chosen.line(), std::optional<std::string>("EVERYONE"));
    QCOMPARE(other.line(), std::optional<std::string>("EVERYONE"));
    QVERIFY(nothingWaiting(other.listed.fd.get()));  // HELLO! went to the chosen one alone
    w.key(Qt::CTRL | Qt::Key_3);
    for (int k = 0; k < 5; ++k)
        QCOMPARE(chosen.line(), std::optional<std::string>("TICK"));
    QVERIFY(runsEnd());
    QCOMPARE(count(*w.form.Memo3, sendTo(chosen.socket(), "TICK")), 5);
    QVERIFY(nothingWaiting(chosen.listed.fd.get()));
    // With nothing chosen, a key sends nothing, as Enter does.
    w.form.ComboBox1->setCurrentIndex(-1);
    const qsizetype before = lines(w.form.Memo3).size();
    w.key(Qt::CTRL | Qt::Key_1);
    QCOMPARE(lines(w.form.Memo3).size(), before);
}

// The Commands window: a wrong line is named and nothing changes; a sound
// text is in force, in the menu and the list, and runs from the list.
void TestSending::commandsWindowSaysWhatIsWrong()
{
    Window w;
    Client c(w);
    c.choose(w);
    w.tools().commandsWindow->trigger();
    CommandsWindow *window = shownChild<CommandsWindow>(w.form, "commands");
    QVERIFY(window);
    auto *text = window->findChild<QPlainTextEdit *>("text");
    auto *errors = window->findChild<QLabel *>("errors");
    auto *list = window->findChild<QListWidget *>("list");
    text->setPlainText("ping => PING\nbad line\nrepeat => R every 0ms\n");
    QTest::mouseClick(window->findChild<QPushButton *>("apply"), Qt::LeftButton);
    QCOMPARE(errors->text(), QString("line 2: missing '=>'\nline 3: bad interval '0ms'"));
    QVERIFY(w.tools().commands().empty());
    QVERIFY(!w.tools().commandKeys[0]->isVisible());

    text->setPlainText("# device\nping => PING\nlogin =>\n  send USER\n  expect ^OK within 2s\n");
    QTest::mouseClick(window->findChild<QPushButton *>("apply"), Qt::LeftButton);
    QCOMPARE(errors->text(), QString("2 commands"));
    QCOMPARE(w.tools().commands().size(), size_t(2));
    QCOMPARE(w.tools().commandKeys[1]->text(), QString("&2 login"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(1)->text(), QString("Ctrl+2\tlogin"));
    list->setCurrentRow(0);
    QTest::mouseClick(window->findChild<QPushButton *>("run"), Qt::LeftButton);
    QCOMPARE(lines(w.form.Memo3).last(), sendTo(c.socket(), "PING"));
    QCOMPARE(c.line(), std::optional<std::string>("PING"));
    // Shown again, the window has the text as applied, comments and all.
    window->close();
    w.tools().commandsWindow->trigger();
    QCOMPARE(shownChild<CommandsWindow>(w.form, "commands")->findChild<QPlainTextEdit *>("text")->toPlainText(),
             QString("# device\nping => PING\nlogin =>\n  send USER\n  expect ^OK within 2s\n"));
}

// Send All Lines: each line of the send box in order, said and kept as
// Enter's are; the empty line where the caret waits is not one of them.
void TestSending::sendAllLinesInOrder()
{
    Window w;
    Client c(w);
    c.choose(w);
    w.form.Memo2->setPlainText("first\n\nthird\n");
    const qsizetype before = lines(w.form.Memo3).size();
    w.tools().sendAllLines->trigger();
    for (const char *expected : {"first", "", "third"})
        QCOMPARE(c.line(), std::optional<std::string>(expected));
    QVERIFY(nothingWaiting(c.listed.fd.get()));
    QCOMPARE(w.statusFrom(before),
             (QStringList{sendTo(c.socket(), "first"), sendTo(c.socket(), ""), sendTo(c.socket(), "third")}));
    QCOMPARE(w.tools().history().lines(), (QStringList{"first", "", "third"}));
    QCOMPARE(w.form.Memo2->toPlainText(), QString("first\n\nthird\n"));  // the box as it was
}

// Repeat Last Line through its dialog; the running list shows each run with
// its count, stops one with its button and all of them with Escape.
void TestSending::repeatLastLineAndStopItFromTheList()
{
    Window w;
    Client c(w);
    c.choose(w);
    w.form.Memo2->setPlainText("typed\nBEAT");
    w.tools().connectionMenu->popup({0, 0});  // what needs a connection is offered with one
    QVERIFY(w.tools().repeatLastLine->isEnabled());
    w.tools().connectionMenu->hide();
    w.tools().repeatLastLine->trigger();
    RepeatDialog *dialog = shownChild<RepeatDialog>(w.form, "repeat");
    QVERIFY(dialog);
    dialog->findChild<QSpinBox *>("every")->setValue(20);
    QCOMPARE(dialog->findChild<QSpinBox *>("times")->value(), 0);  // until stopped
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(c.line(), std::optional<std::string>("BEAT"));
    QCOMPARE(w.tools().history().lines(), QStringList{"BEAT"});

    w.tools().repeatLast(1000, 0);
    w.tools().runningWindow->trigger();
    RunningWindow *running = shownChild<RunningWindow>(w.form, "running");
    QVERIFY(running);
    auto *table = running->findChild<QTableWidget *>("runs");
    QVERIFY(waitFor([&] { return table->rowCount() == 2 && table->item(0, 3)->text().toInt() >= 3; }, 5000));
    QCOMPARE(table->item(0, 0)->text(), QString("BEAT"));
    QCOMPARE(table->item(0, 1)->text(), QString("socket %1").arg(c.socket()));
    QVERIFY(table->item(0, 2)->text().startsWith("round "));
    QVERIFY(table->item(0, 4)->text().endsWith("/s"));
    auto *stop = qobject_cast<QPushButton *>(table->cellWidget(0, 5));
    QVERIFY(stop);
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(commands::Running().size(), size_t(1));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Escape);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(commands::Running().empty());
    QVERIFY(running->isVisible());  // Escape stops, it does not close
}

// Send File: its lines with a pause between them, its progress shown;
// Cancel stops it, and the status log says how far it went.
void TestSending::fileSentWithProgressAndCancel()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "script.txt", "one\ntwo\nthree\nfour\nfive\nsix\n");
    Window w;
    Client c(w);
    c.choose(w);
    QVERIFY(w.tools().startFile({path, true, 200}) != 0);
    QPointer<QProgressDialog> progress = shownChild<QProgressDialog>(w.form, "fileProgress");
    QVERIFY(progress);
    QCOMPARE(c.line(), std::optional<std::string>("one"));
    QCOMPARE(c.line(), std::optional<std::string>("two"));
    QVERIFY(waitFor([&] { return progress->value() > 0; }, 5000));
    QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
    QVERIFY(runsEnd());
    QVERIFY(waitFor([&] { return progress.isNull() || !progress->isVisible(); }, 5000));
    QVERIFY(lines(w.form.Memo3).last().startsWith("file " + path + ": "));
    QVERIFY(lines(w.form.Memo3).last().endsWith(QString(" sent to socket %1, stopped").arg(c.socket())));
}

void TestSending::everyToolSendsAsEnterDoes_data()
{
    QTest::addColumn<QString>("tool");
    for (const char *tool : {"Enter", "a command's key", "a repeat", "a sequence", "Send All Lines",
                             "Repeat Last Line", "a file's lines"})
        QTest::newRow(tool) << tool;
}

// With LF chosen for sent lines and the send box's escapes on, each tool's
// line goes with LF alone, its escapes read (a command's always are), and
// is said as Enter's is.
void TestSending::everyToolSendsAsEnterDoes()
{
    QFETCH(QString, tool);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "line.txt", "AB\n");
    Window w;
    UseSendEnd(w.form.menus.send, net::SendEnd::lf);
    UseEscapes(w.form.menus.send, true);
    const auto asAtFirst = qScopeGuard([&] { UseSendEnd(w.form.menus.send, net::SendEnd::crlf); });
    Client c(w);
    c.choose(w);
    const QString text = "once => A\\x42\nrepeat => A\\x42 every 10ms times 1\nseq =>\n  send A\\x42\n";
    w.tools().setCommands(commands::ParseCommands(text).commands, text);
    QCOMPARE(w.tools().commands().size(), size_t(3));
    w.form.Memo2->setPlainText("A\\x42");
    w.form.Memo2->moveCursor(QTextCursor::End);
    w.form.Memo2->setFocus();
    if (tool == "Enter")
        w.key(Qt::Key_Return);
    else if (tool == "a command's key")
        w.key(Qt::CTRL | Qt::Key_1);
    else if (tool == "a repeat")
        w.key(Qt::CTRL | Qt::Key_2);
    else if (tool == "a sequence")
        w.key(Qt::CTRL | Qt::Key_3);
    else if (tool == "Send All Lines")
        w.tools().sendAllLines->trigger();
    else if (tool == "Repeat Last Line")
        w.tools().repeatLast(10, 1);
    else
        QVERIFY(w.tools().startFile({path, true, 0}) != 0);
    std::string got;
    QVERIFY(waitFor([&] {
        char buffer[64];
        while (!nothingWaiting(c.listed.fd.get())) {
            const ssize_t n = ::recv(c.listed.fd.get(), buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
            got.append(buffer, size_t(n));
        }
        return got.size() >= 3;
    }, 10000));
    QVERIFY(runsEnd());
    QCOMPARE(got, std::string("AB\n"));
    QVERIFY(nothingWaiting(c.listed.fd.get()));
    QCOMPARE(count(*w.form.Memo3, sendTo(c.socket(), "AB")), 1);
}

int main(int argc, char **argv)
{
    NameApplication();
    QApplication app(argc, argv);
    TestSending test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sending.moc"
