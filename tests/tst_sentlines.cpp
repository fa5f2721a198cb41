// The lines that go to clients, shown in the received-text log beside the
// lines that come, with what sent them, in the window with real clients on
// 127.0.0.1: every sender's line in order with its client's under a hundred
// clients, a filtered log showing both ways of one conversation, the times
// since the last send, and the View items that choose them.

#include "commandsfile.h"
#include "commandstesting.h"
#include "filteredlog.h"
#include "finder.h"
#include "fixtures.h"
#include "formwindow.h"
#include "logviewtesting.h"
#include "net.h"
#include "replies.h"
#include "rulesfile.h"
#include "runs.h"
#include "sentline.h"
#include "sentlines.h"
#include "sendtools.h"
#include "startup.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "viewtimes.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace support;

namespace {

using Window = ServingForm;
using Client = FormClient;

QString received(int socket, const QString &text)
{
    return QString::fromStdString(text::LineTag(socket)) + text;
}

QString sent(int socket, const QString &origin, const QString &text)
{
    return QString::fromStdString(text::SentTag(socket, origin.toStdString())) + text;
}

// The log's lines of one socket, both ways, in order.
QStringList conversation(const QStringList &log, int socket)
{
    QStringList out;
    for (const QString &line : log)
        if (text::SocketOfLine(line.toStdString()) == socket)
            out.append(line);
    return out;
}

bool runsEnd()
{
    return waitFor([] { return commands::RunsIdle(); }, 20000);
}

void applyRules(const char *file)
{
    replies::Parsed parsed = replies::ParseRules(QString::fromLatin1(file));
    QVERIFY(parsed.errors.empty());
    replies::Apply(parsed.rules);
}

}  // namespace

class TestSentLines : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QSettings().remove(QStringLiteral("view"));
    }
    void cleanup()
    {
        commands::StopAll();
        QVERIFY(runsEnd());
        replies::Apply({});
        display::ShowSentLines(false);
        QSettings().remove(QStringLiteral("view"));
    }

    void everyOriginInOrderUnderAHundredClients_data();
    void everyOriginInOrderUnderAHundredClients();
    void refusedLineIsNotShown();
    void filteredSocketShowsBothWays();
    void timeSinceTheLastSend_data();
    void timeSinceTheLastSend();
    void sentLinesItemRememberedButNotForOneRun();
    void timesMenuFollowsArrivalTimes();
};

void TestSentLines::everyOriginInOrderUnderAHundredClients_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("origin");   // as the sent line shows it
    QTest::addColumn<QString>("rules");    // applied first; "" none
    QTest::addColumn<QString>("first");    // each client's last line before the tool
    QTest::addColumn<bool>("toAll");       // the tool sends to every client, else to the chosen one
    QTest::addColumn<bool>("echoes");      // every line a client sends is answered with itself
    const QString none;
    QTest::newRow("typed") << "Enter" << "typed" << none << "before" << false << false;
    QTest::newRow("send to all") << "Send to All" << "all" << none << "before" << true << false;
    QTest::newRow("a rule's reply") << "" << "rule 2" << "equals NOPE => x\nequals PING => PONG" << "PING" << true
                                    << false;
    // Due well after its line is shown: a reply due sooner than the window
    // shows its line is shown first, as it was queued first.
    QTest::newRow("a reply after its delay") << "" << "rule 1" << "equals PING => PONG after 250ms" << "PING" << true
                                             << false;
    QTest::newRow("echo") << "" << "echo" << "equals NOPE => x\necho" << "hello" << true << true;
    QTest::newRow("a named command") << "Ctrl+1" << "command once" << none << "before" << false << false;
    QTest::newRow("a repeat") << "Ctrl+2" << "repeat again" << none << "before" << false << false;
    QTest::newRow("a sequence") << "Ctrl+3" << "command steps" << none << "before" << false << false;
    QTest::newRow("Repeat Last Line") << "Repeat Last Line" << "repeat SENT" << none << "before" << false << false;
    QTest::newRow("a file's lines") << "file" << "file sent.txt" << none << "before" << false << false;
}

// A hundred clients each send lines; one tool's line goes to one of them or
// to all (a rule answers each). Every client's conversation is in the log
// in the order it happened: its lines, then what was sent to it, then the
// line it sent once it had that; what answers a line right after it.
void TestSentLines::everyOriginInOrderUnderAHundredClients()
{
    QFETCH(QString, tool);
    QFETCH(QString, origin);
    QFETCH(QString, rules);
    QFETCH(QString, first);
    QFETCH(bool, toAll);
    QFETCH(bool, echoes);
    constexpr int clients = 100;
    constexpr int burst = 20;
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("sent.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SENT\n");
    }
    Window w;
    UseSentLines(w.form.menus.times, true);
    if (!rules.isEmpty())
        applyRules(rules.toLatin1().constData());
    const QString commandsText = "once => SENT\nagain => SENT every 10ms times 1\nsteps =>\n  send SENT\n";
    w.tools().setCommands(commands::ParseCommands(commandsText).commands, commandsText);
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_unique<Client>(w));
        QVERIFY(all.back()->socket() != -1);
    }
    all.front()->choose(w);
    for (const auto &c : all) {
        std::string lineBurst;
        for (int k = 0; k < burst; ++k)
            lineBurst += "x" + std::to_string(k) + "\r\n";
        QVERIFY(sendAll(c->listed.fd.get(), lineBurst + first.toStdString() + "\r\n"));
    }
    const auto firstLines = [&] {
        const QStringList log = lines(w.form.Memo1);
        int n = 0;
        for (const auto &c : all)
            n += log.contains(received(c->socket(), first));
        return n;
    };
    QVERIFY(waitFor([&] { return firstLines() == clients; }, 60000));

    w.form.Memo2->setPlainText(QStringLiteral("SENT"));
    w.form.Memo2->moveCursor(QTextCursor::End);
    w.form.Memo2->setFocus();
    if (tool == "Enter")
        w.key(Qt::Key_Return);
    else if (tool == "Send to All")
        w.form.SendToAll();
    else if (tool == "Ctrl+1")
        w.key(Qt::CTRL | Qt::Key_1);
    else if (tool == "Ctrl+2")
        w.key(Qt::CTRL | Qt::Key_2);
    else if (tool == "Ctrl+3")
        w.key(Qt::CTRL | Qt::Key_3);
    else if (tool == "Repeat Last Line")
        w.tools().repeatLast(10, 1);
    else if (tool == "file")
        QVERIFY(w.tools().startFile({dir.filePath(QStringLiteral("sent.txt")), true, 0}) != 0);

    // Each client that was sent a line answers it once it has it.
    const QString answer = QStringLiteral("after");
    for (size_t i = 0; i < all.size(); ++i) {
        if (!toAll && i != 0)
            continue;
        Client &c = *all[i];
        const std::string expected = rules.isEmpty() ? "SENT" : echoes ? "x0" : "PONG";
        // An echo answers every line: the one after the burst is the first's.
        for (int k = 0; echoes && k < burst; ++k)
            QVERIFY(c.line().has_value());
        const std::optional<std::string> got = c.line();
        QVERIFY(got.has_value());
        QCOMPARE(*got, echoes ? first.toStdString() : expected);
        QVERIFY(c.send(answer.toStdString()));
    }
    QVERIFY(runsEnd());
    const auto answered = [&] {
        int n = 0;
        const QStringList log = lines(w.form.Memo1);
        for (size_t i = 0; i < all.size(); ++i)
            n += (toAll || i == 0) && log.contains(received(all[i]->socket(), answer));
        return n;
    };
    QVERIFY(waitFor([&] { return answered() == (toAll ? clients : 1); }, 60000));
    // An echo's answer to the last line, too.
    if (echoes)
        QVERIFY(waitFor([&] { return lines(w.form.Memo1).count(sent(all.back()->socket(), origin, answer)) == 1; },
                        20000));

    const QStringList log = lines(w.form.Memo1);
    for (size_t i = 0; i < all.size(); ++i) {
        const int s = all[i]->socket();
        const bool target = toAll || i == 0;
        QStringList expected;
        for (int k = 0; k < burst; ++k) {
            const QString x = QStringLiteral("x%1").arg(k);
            expected << received(s, x);
            if (echoes)
                expected << sent(s, origin, x);
        }
        expected << received(s, first);
        if (target) {
            const QString text = rules.isEmpty() ? QStringLiteral("SENT") : echoes ? first : QStringLiteral("PONG");
            expected << sent(s, origin, text) << received(s, answer);
            if (echoes)
                expected << sent(s, origin, answer);
        }
        QCOMPARE(conversation(log, s), expected);
    }
    // The status log says each send as it always has.
    QCOMPARE(w.count(QStringLiteral("send to %1 : |%2|")
                         .arg(all.front()->socket())
                         .arg(rules.isEmpty() ? QStringLiteral("SENT") : echoes ? first : QStringLiteral("PONG"))),
             1);
    // On screen a sent line is drawn apart; a received one is not.
    const qsizetype at = log.indexOf(sent(all.front()->socket(), origin,
                                          rules.isEmpty() ? QStringLiteral("SENT") : echoes ? first : "PONG"));
    QVERIFY(at > 0);
    QVERIFY(logview::testing::drawnAsSent(*w.form.Memo1, at));
    QVERIFY(!logview::testing::drawnAsSent(*w.form.Memo1, log.indexOf(received(all.front()->socket(), first))));
}

// A line the connection's queue refuses never went: it is not shown as sent.
void TestSentLines::refusedLineIsNotShown()
{
    Window w;
    UseSentLines(w.form.menus.times, true);
    Client c(w);
    c.choose(w);
    // A line past the longest a send takes is refused before any queue.
    w.form.Memo2->setPlainText(QString(9999, QLatin1Char('z')));
    w.form.Memo2->moveCursor(QTextCursor::End);
    w.form.Memo2->setFocus();
    w.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return w.count(QStringLiteral("string is too long")) == 1; }, 10000));
    w.form.Memo2->setPlainText(QStringLiteral("fits"));
    w.form.Memo2->moveCursor(QTextCursor::End);
    w.key(Qt::Key_Return);
    QCOMPARE(c.line(), std::optional<std::string>("fits"));
    WAIT_COMPARE(lines(w.form.Memo1), QStringList{sent(c.socket(), "typed", "fits")}, 10000);
}

// Only one socket's lines: its conversation both ways, no other's.
void TestSentLines::filteredSocketShowsBothWays()
{
    Window w;
    UseSentLines(w.form.menus.times, true);
    applyRules("equals PING => PONG");
    Client a(w);
    Client b(w);
    for (Client *c : {&a, &b}) {
        QVERIFY(c->send("PING"));
        QCOMPARE(c->line(), std::optional<std::string>("PONG"));
        // A read's reply goes before the read is shown: the operator's
        // line comes after both once they are.
        QVERIFY(waitFor([&] { return lines(w.form.Memo1).contains(sent(c->socket(), "rule 1", "PONG")); }, 10000));
    }
    a.choose(w);
    w.form.Memo2->setPlainText(QStringLiteral("typed to a"));
    w.form.Memo2->moveCursor(QTextCursor::End);
    w.form.Memo2->setFocus();
    w.key(Qt::Key_Return);
    QCOMPARE(a.line(), std::optional<std::string>("typed to a"));
    QVERIFY(a.send("bye"));
    QVERIFY(waitFor([&] { return lines(w.form.Memo1).contains(received(a.socket(), "bye")); }, 10000));

    w.form.logCommands().finder->onlySocket(a.socket());
    const auto *filtered = shownChild<LogView>(w.form, "filteredLog");
    QVERIFY(filtered);
    const QStringList expected{received(a.socket(), "PING"), sent(a.socket(), "rule 1", "PONG"),
                               sent(a.socket(), "typed", "typed to a"), received(a.socket(), "bye")};
    WAIT_COMPARE(lines(filtered), expected, 10000);
    // Lines that come later, both ways, join it as they are logged.
    QVERIFY(b.send("PING"));
    QVERIFY(a.send("PING"));
    QCOMPARE(a.line(), std::optional<std::string>("PONG"));
    const QStringList later = expected + QStringList{received(a.socket(), "PING"), sent(a.socket(), "rule 1", "PONG")};
    WAIT_COMPARE(lines(filtered), later, 10000);
}

void TestSentLines::timeSinceTheLastSend_data()
{
    QTest::addColumn<bool>("sentLines");
    QTest::newRow("sent lines shown") << true;
    QTest::newRow("sent lines not shown") << false;
}

// A client that waits before it answers a line sent to it: its answer shows
// at least that wait since the send, and not much more. With sent lines
// hidden the time is the same, and the log holds no sent line.
void TestSentLines::timeSinceTheLastSend()
{
    QFETCH(bool, sentLines);
    constexpr int waitMs = 150;
    Window w;
    UseSentLines(w.form.menus.times, sentLines);
    UseTimes(w.form.menus.times, text::TimesShown::sinceSent);
    QVERIFY(w.form.menus.times.sinceSent->isChecked());
    Client c(w);
    c.choose(w);
    QVERIFY(c.send("unasked"));
    QVERIFY(waitFor([&] { return lines(w.form.Memo1).size() == 1; }, 10000));
    w.form.Memo2->setPlainText(QStringLiteral("question"));
    w.form.Memo2->moveCursor(QTextCursor::End);
    w.form.Memo2->setFocus();
    w.key(Qt::Key_Return);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(c.line(), std::optional<std::string>("question"));
    QVERIFY(waitFor([&] { return waited.elapsed() >= waitMs; }, 10000));
    QVERIFY(c.send("answer"));
    QVERIFY(waitFor([&] { return lines(w.form.Memo1).size() == (sentLines ? 3 : 2); }, 10000));

    const LogView &log = *w.form.Memo1;
    const qsizetype answer = log.lineCount() - 1;
    // Nothing was sent before the first line: it shows none.
    QCOMPARE(log.sinceSentMs(0), text::noSince);
    QVERIFY(log.lineText(0).startsWith(text::SinceText(text::noSince) + ' '));
    const std::int32_t ms = log.sinceSentMs(answer);
    QVERIFY2(ms >= waitMs && ms < 10000, qPrintable(QString::number(ms)));
    const QString shown = log.lineText(answer);
    QCOMPARE(shown, text::SinceText(ms) + ' ' + received(c.socket(), "answer"));
    QVERIFY(shown.trimmed().startsWith(QStringLiteral("+%1 ms").arg(ms)));
    // A copy carries the time as shown.
    w.form.Memo1->selectAll();
    QVERIFY(w.form.Memo1->selectedText().endsWith(shown));
    if (sentLines) {
        // The sent line: since the line before on its connection.
        QVERIFY(log.sinceSentMs(1) >= 0);
        QVERIFY(log.line(1) == text::SentTag(c.socket(), "typed") + "question");
    }
    // Since the line before: the answer's since the line before it.
    UseTimes(w.form.menus.times, text::TimesShown::sinceBefore);
    const qint64 gap = log.arrivalMs(answer) - log.arrivalMs(answer - 1);
    QCOMPARE(log.lineText(answer), text::SinceText(std::int32_t(gap)) + ' ' + received(c.socket(), "answer"));
    UseTimes(w.form.menus.times, text::TimesShown::off);
    QCOMPARE(log.lineText(answer), received(c.socket(), "answer"));
}

// The item's choice is remembered; --show-sent's is for its run only.
void TestSentLines::sentLinesItemRememberedButNotForOneRun()
{
    {
        Window w;
        QVERIFY(!w.form.menus.times.sentLines->isChecked());
        QVERIFY(!display::SentLinesShown());
        UseSentLines(w.form.menus.times, true);  // as --show-sent does
        QVERIFY(display::SentLinesShown());
    }
    QVERIFY(!SentLinesChosen());
    {
        Window w;
        QVERIFY(!w.form.menus.times.sentLines->isChecked());
        w.form.menus.times.sentLines->trigger();
        QVERIFY(display::SentLinesShown());
        Client c(w);
        c.choose(w);
        w.form.Memo2->setPlainText(QStringLiteral("hi"));
        w.form.Memo2->moveCursor(QTextCursor::End);
        w.form.Memo2->setFocus();
        w.key(Qt::Key_Return);
        WAIT_COMPARE(lines(w.form.Memo1), QStringList{sent(c.socket(), "typed", "hi")}, 10000);
    }
    QVERIFY(SentLinesChosen());
    Window w;
    QVERIFY(w.form.menus.times.sentLines->isChecked());
    QVERIFY(display::SentLinesShown());
}

// View > Arrival times and the Times submenu's Arrival are one choice; the
// other times are remembered by the submenu.
void TestSentLines::timesMenuFollowsArrivalTimes()
{
    {
        Window w;
        const ViewTimes &times = w.form.menus.times;
        QVERIFY(times.off->isChecked());
        w.form.menus.arrivalTimes->trigger();
        QVERIFY(times.arrival->isChecked());
        QCOMPARE(w.form.Memo1->timesShown(), text::TimesShown::arrival);
        times.sinceSent->trigger();
        QVERIFY(!w.form.menus.arrivalTimes->isChecked());
        QCOMPARE(w.form.Memo1->timesShown(), text::TimesShown::sinceSent);
    }
    QCOMPARE(TimesChosen(), text::TimesShown::sinceSent);
    {
        Window w;
        QVERIFY(w.form.menus.times.sinceSent->isChecked());
        QCOMPARE(w.form.Memo1->timesShown(), text::TimesShown::sinceSent);
        w.form.menus.arrivalTimes->trigger();
        QVERIFY(w.form.menus.times.arrival->isChecked());
        w.form.menus.arrivalTimes->trigger();
        QVERIFY(w.form.menus.times.off->isChecked());
        QCOMPARE(w.form.Memo1->timesShown(), text::TimesShown::off);
    }
    QCOMPARE(TimesChosen(), text::TimesShown::off);
}

int main(int argc, char **argv)
{
    NameApplication();
    QApplication app(argc, argv);
    TestSentLines test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sentlines.moc"
