// The rules file's "escapes on": what each rule reads and the bytes its
// reply stands for, files written before and after it round-tripping
// through the file and the Replies window, the window marking a bad escape
// where it is, and a reply made with escapes reaching a real client whole.

#include "fixtures.h"
#include "net.h"
#include "replies.h"
#include "replieswindow.h"
#include "rulesfile.h"
#include "sendend.h"
#include "server.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

using namespace support;

class TestSendRules : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { replies::Apply({}); }
    void rulesFileEscapes_data();
    void rulesFileEscapes();
    void rulesWithEscapesRoundTrip();
    void repliesWindowShowsEscapesAtTheirCell();
    void replyWithEscapesGoesWhole();
};

void TestSendRules::rulesFileEscapes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");     // "LINE: what", or "" when every line is read
    QTest::addColumn<QString>("escapes");   // each rule's, in order: 1 on, 0 off
    QTest::addColumn<QByteArray>("reply");  // to the line PING from socket 7
    QTest::newRow("a file written before: backslashes as they are")
        << "equals PING => a\\r\\nb \\q" << "" << "0" << QByteArray("a\\r\\nb \\q");
    QTest::newRow("escapes on") << "escapes on\nequals PING => OK\\r\\nREADY\\x03\\0" << "" << "1"
                                << QByteArray("OK\r\nREADY\x03\0", 11);
    QTest::newRow("escapes off ends it") << "escapes on\nequals X => x\nescapes off\nequals PING => a\\tb" << ""
                                         << "10" << QByteArray("a\\tb");
    QTest::newRow("on a line of its own, blanks around") << "  escapes on \t\nequals PING => \\x41" << "" << "1"
                                                         << QByteArray("A");
    QTest::newRow("placeholders beside escapes") << "escapes on\nregex P(.*) => {1}\\t{line}\\x21 {socket}" << ""
                                                 << "1" << QByteArray("ING\tPING! 7");
    QTest::newRow("doubled braces beside an escape") << "escapes on\nequals PING => {{\\x41}}" << "" << "1"
                                                     << QByteArray("{A}");
    QTest::newRow("an escaped backslash before a placeholder") << "escapes on\nequals PING => \\\\{socket}" << ""
                                                               << "1" << QByteArray("\\7");
    QTest::newRow("patterns keep their backslashes") << "escapes on\nregex PI\\w+ => yes" << "" << "1"
                                                     << QByteArray("yes");
    QTest::newRow("an echo under escapes") << "escapes on\necho" << "" << "1" << QByteArray("PING");
    QTest::newRow("an escape that is none") << "escapes on\nequals PING => \\q" << "2: bad escape in reply: \\q is "
                                                                                   "no escape (\\r \\n \\t \\0 \\\\ \\xHH)"
                                            << "" << QByteArray();
    QTest::newRow("a backslash at the end")
        << "escapes on\n# a comment between\nequals PING => end\\"
        << "3: bad escape in reply: a backslash at the end escapes nothing" << "" << QByteArray();
    QTest::newRow("\\x with one digit") << "escapes on\nequals PING => \\x4"
                                        << "2: bad escape in reply: \\x needs two hex digits" << "" << QByteArray();
    QTest::newRow("more words are no switch") << "escapes on please\nequals PING => x"
                                              << "1: unknown kind 'escapes'" << "0" << QByteArray("x");
}

// What each rule reads, and the bytes its reply stands for.
void TestSendRules::rulesFileEscapes()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QString, escapes);
    QFETCH(QByteArray, reply);
    const replies::Parsed parsed = replies::ParseRules(file);
    QStringList errors;
    for (const replies::ParseError &e : parsed.errors)
        errors << QString("%1: %2").arg(e.line).arg(e.what);
    QCOMPARE(errors.join('\n'), error);
    QString flags;
    for (const replies::Rule &r : parsed.rules)
        flags += r.escapes ? '1' : '0';
    QCOMPARE(flags, escapes);
    if (reply.isNull())
        return;
    const std::optional<replies::Answer> answer = replies::Try(parsed.rules, "PING", 7);
    QVERIFY(answer);
    QCOMPARE(answer->reply, reply.toStdString());
}

// A file with escapes on and off comes back as it was: through the file,
// and through the Replies window, which saves what it shows.
void TestSendRules::rulesWithEscapesRoundTrip()
{
    const QString text = "equals A => a\\tb\n"
                         "escapes on\n"
                         "equals B => b\\r\\n after 10ms\n"
                         "echo once\n"
                         "off prefix C => \\x03\n"
                         "escapes off\n"
                         "equals D => \\x03\n";
    const replies::Parsed parsed = replies::ParseRules(text);
    QVERIFY(parsed.errors.empty());
    QCOMPARE(replies::FormatRules(parsed.rules), text);
    QTemporaryDir dir;
    const QString path = dir.filePath("escapes.rules");
    QVERIFY(replies::WriteRulesFile(path, parsed.rules, nullptr));
    replies::Parsed read;
    QVERIFY(replies::ReadRulesFile(path, read));
    QVERIFY(read.rules == parsed.rules);

    Targets targets;
    replies::Apply(parsed.rules);
    RepliesWindow window;
    window.showRulesInForce();
    QVERIFY(window.tableRules() == parsed.rules);
    QCOMPARE(replies::FormatRules(window.tableRules()), text);
}

// A bad escape is marked on the reply's cell, not the pattern's; a tried
// line's reply shows its control bytes as marks.
void TestSendRules::repliesWindowShowsEscapesAtTheirCell()
{
    const replies::Parsed parsed = replies::ParseRules("escapes on\nequals PING => OK\\r\\n\n");
    QVERIFY(parsed.errors.empty());
    std::vector<replies::Rule> rules = parsed.rules;
    replies::Rule bad = rules[0];
    bad.reply = "\\q";
    rules.push_back(bad);
    Targets targets;
    replies::Apply(rules);
    RepliesWindow window;
    window.showRulesInForce();
    QTableWidget *table = window.findChild<QTableWidget *>("rules");
    const int replyColumn = 3, patternColumn = 2;
    QCOMPARE(table->item(1, replyColumn)->toolTip(),
             QString("bad escape in reply: \\q is no escape (\\r \\n \\t \\0 \\\\ \\xHH)"));
    QVERIFY(table->item(1, replyColumn)->background() != QBrush());
    QCOMPARE(table->item(1, patternColumn)->toolTip(), QString());
    QCOMPARE(table->item(0, replyColumn)->toolTip(), QString());
    auto *tryLine = window.findChild<QLineEdit *>("tryLine");
    tryLine->setText("PING");
    QCOMPARE(window.findChild<QLabel *>("tryResult")->text(), QString::fromUtf16(u"this line would get: OK\u240D\u240A"));
}

// A reply made with escapes goes whole, a zero byte and all, with the end
// chosen, and the status log shows it as it went.
void TestSendRules::replyWithEscapesGoesWhole()
{
    const auto restore = qScopeGuard([] { net::SetSendEnd(net::SendEnd::crlf); });
    net::SetSendEnd(net::SendEnd::lf);
    const replies::Parsed parsed = replies::ParseRules("escapes on\nequals STATUS => OK\\r\\nREADY\\x03\\0\n");
    QVERIFY(parsed.errors.empty());
    replies::Apply(parsed.rules);
    Server s;
    const Fd client = connectClient(s.port);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    QVERIFY(n != -1);
    QVERIFY(sendAll(client.get(), "STATUS\n"));
    const std::string reply("OK\r\nREADY\x03\0", 11);
    QCOMPARE(receiveBytesServing(client.get(), reply.size() + 1), reply + "\n");
    const QString said = QString::fromUtf16(u"send to %1 : |OK\u240D\u240AREADY\u2403\u2400|").arg(n);
    WAIT_COMPARE(s.count(said), 1, 5000);
}

QTEST_MAIN(TestSendRules)
#include "tst_sendrules.moc"
