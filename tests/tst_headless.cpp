// The program without a window: the real executable run with --headless,
// with no DISPLAY, no WAYLAND_DISPLAY and no QT_QPA_PLATFORM, its standard
// output and error read line by line, its standard input written, real
// clients on 127.0.0.1.

#include "headlessprogram.h"
#include "sentline.h"
#include "support/fd.h"
#include "support/linereader.h"
#include "support/loopback.h"
#include "support/tlsclient.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace support;

namespace {

// Parent folders are made first because some callers pass a nested name, such as
// config/lineserver/lineserver.conf, and QFile creates no folders itself. The file is closed as
// the function returns, so its text is on disk before a program started afterwards reads it. The
// path comes back whether or not the file could be opened.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return path;
}

// Line `k` of client `c` in the floods: its own words, whose cut, loss or
// mixing with another's shows.
// The named commands the commands table runs.
const QByteArray namedCommands = "hello => HELLO\\x21\n"
                                 "both => BOTH to all\n"
                                 "pair =>\n"
                                 "  send A\n"
                                 "  send B\n"
                                 "slow =>\n"
                                 "  send FIRST\n"
                                 "  wait 60s\n"
                                 "  send NEVER\n";

// The client number leads the line, so equal line numbers of two clients still differ. The size
// passed on runs from 40 to 99 and changes with both c and k: c = 1, k = 58 gives 99, and k = 59
// starts again at 40. Sender and checker both call this, so the expected text is computed anew and
// never stored.
std::string floodLine(int c, int k)
{
    return "c" + std::to_string(c) + " " + numberedLine(k, size_t(40 + (c + k) % 60));
}

}  // namespace

// Qt Test runs the private slots as tests, except init(), which it calls before each of them and
// before each data row, and the slots ending in _data, which fill the table for the test of the
// same name. A renamed test therefore needs its _data slot renamed with it.
class TestHeadless : public QObject {
    Q_OBJECT

private slots:
    void init();
    void runsWithoutADisplay();
    void wrongArgumentsAreUsageErrors_data();
    void wrongArgumentsAreUsageErrors();
    void rulesAreAnswered();
    void lineAndSendEndsAreTheRunsOwn();
    void tlsWithoutAWindow();
    void linesStayWholeUnderAHundredClients();
    void commands_data();
    void commands();
    void stopEndsASequenceUnderWay();
    void runWithoutACommandsFile();
    void theEndOfInputEndsNothing();
    void statsCountEachConnection();
    void jsonLines();
    void expectAndWithin_data();
    void expectAndWithin();
    void aSignalEndsTheRunWithTheRecordingClosed_data();
    void aSignalEndsTheRunWithTheRecordingClosed();
    void aFullStandardOutputWaitsAndLosesNothing();
    void aSignalEndsTheWaitForAFullStandardOutput();
    void aClosedStandardOutputEndsTheRun();
    void arrivalTimesAsTheWindowLastShowedThem();
    void lineEndsAsTheWindowLastShowedThem_data();
    void lineEndsAsTheWindowLastShowedThem();
    void sentLinesOnStandardOutput_data();
    void sentLinesOnStandardOutput();
    void timesSinceTheLastSend();
    void namedCommandsSayWhatSentTheirLines();

private:
    // The folder of the test now running, handed to HeadlessProgram and used for the rules,
    // commands, record, configuration and FIFO files. Tests reach it through the pointer so that
    // init() can swap in a fresh one.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Replacing the pointer deletes the previous folder with what was in it, so settings written by
// one data row, such as a lineserver.conf, cannot reach the next. The HeadlessProgram of the
// earlier row was a local of its test and is gone by then.
void TestHeadless::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// No display and no platform: it listens, and loads no platform plugin
// (with QT_DEBUG_PLUGINS, Qt names each plugin folder it looks into).
void TestHeadless::runsWithoutADisplay()
{
    // With --within and no --expect the run ends by itself after half a second with status 0, so
    // nothing has to be sent to stop it. The last argument edits the child's environment before it
    // starts.
    HeadlessProgram program(*dir_, {"--within", "0.5"}, {},
                            [](QProcessEnvironment &env) { env.insert("QT_DEBUG_PLUGINS", "1"); });
    QVERIFY2(program.ended(), program.errors().constData());
    QCOMPARE(program.status(), 0);
    // Taken only after the end, so the checks for what must not appear look at the whole of the
    // error output and not at its beginning.
    const QByteArray errors = program.errors();
    QVERIFY2(errors.contains("listen socket "), errors.constData());
    QVERIFY2(!errors.contains("platforms"), errors.constData());
    QVERIFY2(!errors.contains("cannot open the window"), errors.constData());
}

void TestHeadless::wrongArgumentsAreUsageErrors_data()
{
    // The message column holds only what differs between rows; the test adds the program's name in
    // front and the hint about --help behind.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("headless without a port") << QStringList{"--headless"} << "--headless: no --port given";
    QTest::newRow("json without headless") << QStringList{"--json"} << "--json: only with --headless";
    QTest::newRow("expect without headless")
        << QStringList{"--port", "5000", "--expect", "x"} << "--expect: only with --headless";
    QTest::newRow("within without headless") << QStringList{"--within", "3"} << "--within: only with --headless";
    // A lone opening parenthesis is a pattern that cannot compile, and the regular expression
    // library's own explanation is part of the expected message.
    QTest::newRow("expect, no regex")
        << QStringList{"--headless", "--port", "5000", "--expect", "("}
        << "--expect: '(' is no regular expression: missing closing parenthesis";
    // Zero is refused as well as text that is no number: the range in the message leaves 0 out and
    // includes 86400.
    QTest::newRow("within 0") << QStringList{"--headless", "--port", "5000", "--within", "0"}
                              << "--within: '0' is no number of seconds (more than 0, up to 86400)";
    QTest::newRow("within, no number") << QStringList{"--headless", "--port", "5000", "--within", "soon"}
                                       << "--within: 'soon' is no number of seconds (more than 0, up to 86400)";
}

void TestHeadless::wrongArgumentsAreUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Started directly through QProcess, so the arguments are exactly the row's; rows that need
    // --headless or --port name them themselves.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start(LINESERVER_PROGRAM, arguments);
    // A usage error must end the program by itself. One that went on to listen would still be
    // running after 20 seconds and fail here.
    QVERIFY(program.waitForFinished(20000));
    // Checked before the exit code, which means something only after a normal exit and not after a
    // crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    // The whole of standard error is compared, so a further warning or a second message would fail
    // the row too.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
             "lineserver: " + message + "\nTry 'lineserver --help' for the options.\n");
}

void TestHeadless::rulesAreAnswered()
{
    const QString rules = writeFile(*dir_, "rules.txt", "equals PING => PONG\n");
    HeadlessProgram program(*dir_, {"--replies", rules});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(socket != -1);
    // The two lines differ only in case: "equals PING" answers the first and must leave the second
    // alone.
    QVERIFY(sendAll(client.get(), "PING\nping\n"));
    // Six bytes are PONG with CR LF: the reply's end does not follow the client's, which sent LF
    // alone.
    QCOMPARE(receiveBytes(client.get(), 6), std::string("PONG\r\n"));
    // Waiting for the later of the two lines means that both are there when the whole output is
    // compared below.
    QVERIFY(program.wroteOut(tagged(socket, "ping")));
    QVERIFY(program.wroteErr("send to " + std::to_string(socket) + " : |PONG|"));
    const std::vector<std::string> expected{tagged(socket, "PING"), tagged(socket, "ping")};
    QCOMPARE(program.out(), expected);
    // Only the rule's line went out: the other is said before it is shown.
    QCOMPARE(std::count_if(program.err().begin(), program.err().end(),
                           [](const std::string &line) { return line.starts_with("send to "); }),
             1);
    // Looked at last, when both lines have been handled, so a reply to the lower-case line would
    // have had its chance to arrive.
    QVERIFY(nothingWaiting(client.get()));
}

// The command line's line ends hold without a window too: lines cut at CR,
// a reply ended by LF alone.
void TestHeadless::lineAndSendEndsAreTheRunsOwn()
{
    const QString rules = writeFile(*dir_, "rules.txt", "equals PING => PONG\n");
    HeadlessProgram program(*dir_, {"--replies", rules, "--line-end", "cr", "--send-end", "lf"});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(socket != -1);
    // No LF is sent at all, so the two lines can come out separately only if CR is what cuts them.
    QVERIFY(sendAll(client.get(), "PING\rnext\r"));
    // Five bytes, PONG and one LF. With a CR still sent, the fifth byte would be that CR and the
    // comparison would fail.
    QCOMPARE(receiveBytes(client.get(), 5), std::string("PONG\n"));
    QVERIFY(program.wroteOut(tagged(socket, "next")));
    const std::vector<std::string> expected{tagged(socket, "PING"), tagged(socket, "next")};
    QCOMPARE(program.out(), expected);
}

// --tls holds without a window too: the client's handshake, its line on
// standard output, the rule's answer back through TLS.
void TestHeadless::tlsWithoutAWindow()
{
    const QString rules = writeFile(*dir_, "rules.txt", "equals PING => PONG\n");
    HeadlessProgram program(*dir_, {"--tls", "--replies", rules});
    // Not const, unlike the clients of the other tests, because the descriptor is moved into the
    // TlsClient, which does the handshake on it. After the move this variable must not be used for
    // the connection.
    Fd connected = program.connect();
    QVERIFY2(connected.get() != -1, program.errors().constData());
    TlsClient client(std::move(connected));
    QVERIFY2(client.ok(), client.error().c_str());
    QVERIFY(client.send("PING\n"));
    std::string reply;
    QVERIFY(client.readLine(reply));
    QCOMPARE(reply, std::string("PONG"));
    // The reply can reach the client before its line is on standard output, hence the wait. The
    // line is found by its ending, since this test never asks for the socket number in its tag.
    QVERIFY(waitFor([&] {
        const std::vector<std::string> &out = program.out();
        return std::any_of(out.begin(), out.end(), [](const std::string &l) { return l.ends_with(" : PING"); });
    }));
    const std::vector<std::string> &err = program.err();
    QVERIFY(std::any_of(err.begin(), err.end(),
                        [](const std::string &l) { return l.find("speaks TLS: sha256 Fingerprint=") != std::string::npos; }));
}

// A hundred clients at once, each sending lines of its own: every line on
// standard output is one line a client sent, whole, once, in its client's
// order, tagged with its client's socket.
void TestHeadless::linesStayWholeUnderAHundredClients()
{
    // 100 clients with 300 lines each make 30000 lines in all, the count waited for below.
    constexpr int clients = 100, linesEach = 300;
    HeadlessProgram program(*dir_, {});
    std::vector<Fd> connected;
    for (int c = 0; c < clients; ++c) {
        connected.push_back(program.connect());
        QVERIFY2(connected.back().get() != -1, program.errors().constData());
    }
    // Leads from the socket number in a line's tag back to the client that sent it. It is filled
    // before the sending threads start, so they neither read nor change it.
    std::map<int, int> clientOfSocket;
    for (int c = 0; c < clients; ++c) {
        const int socket = program.socketOf(connected[size_t(c)]);
        QVERIFY(socket != -1);
        clientOfSocket[socket] = c;
    }
    // Each thread works on its own descriptor and only reads the shared vector, which has its
    // final size by now. Growing it while the threads run would move the elements under them.
    std::vector<std::thread> senders;
    for (int c = 0; c < clients; ++c)
        senders.emplace_back([&, c] {
            std::string lines;
            for (int k = 0; k < linesEach; ++k)
                lines += floodLine(c, k) + "\n";
            // All 300 lines go in a single call, so the server gets them in pieces cut wherever
            // the reads happen to fall, not at line ends.
            sendAll(connected[size_t(c)].get(), lines);
        });
    // Joined before the wait, so from here on only the server's output is still outstanding.
    for (std::thread &sender : senders)
        sender.join();
    QVERIFY2(waitFor([&] { return program.out().size() >= size_t(clients * linesEach); }, 60000),
             qPrintable(QString::number(program.out().size())));

    // For each client, the number of the line expected next. A lost, doubled or swapped line makes
    // the first line after it differ from floodLine(c, next). With at most 300 lines accepted for
    // each client and 30000 in all, every client must have come to exactly 300.
    std::vector<int> next(clients, 0);
    for (const std::string &line : program.out()) {
        const size_t colon = line.find(" : ");
        QVERIFY2(colon != std::string::npos, line.c_str());
        // The number stands in front of the first " : ", and stoi skips the blanks that pad it.
        // The flood's words come after that mark and cannot be taken for it.
        const int socket = std::stoi(line.substr(0, colon));
        QVERIFY2(clientOfSocket.count(socket), line.c_str());
        const int c = clientOfSocket[socket];
        QVERIFY2(next[size_t(c)] < linesEach, line.c_str());
        QCOMPARE(line, tagged(socket, floodLine(c, next[size_t(c)]++)));
    }
    QCOMPARE(program.out().size(), size_t(clients * linesEach));
}

// Each command, then "sendall marker": what each of two clients gets, in
// order, shows what the command sent and that nothing else went; a bad
// command is said and changes nothing.
void TestHeadless::commands_data()
{
    // Both the command and the said column may hold %1, because the socket number is known only
    // once client A has connected; commands() puts it in. An empty said means that no status line
    // is waited for.
    QTest::addColumn<QString>("command");   // %1: client A's socket number
    QTest::addColumn<QByteArray>("toA");    // before the marker
    QTest::addColumn<QByteArray>("toB");
    QTest::addColumn<QString>("said");      // a line of the status log; %1 as above
    QTest::addColumn<bool>("endsA");

    QTest::newRow("send") << "send %1 hello" << QByteArray("hello\r\n") << QByteArray() << "send to %1 : |hello|"
                          << false;
    QTest::newRow("send, no text") << "send %1" << QByteArray("\r\n") << QByteArray() << "send to %1 : ||" << false;
    // One blank separates the number from the text and the rest belongs to the text: of the two
    // blanks before "two" one is sent, and so are both after it.
    QTest::newRow("send, spaces kept") << "send %1  two  " << QByteArray(" two  \r\n") << QByteArray()
                                       << "send to %1 : | two  |" << false;
    // The command as typed ends in a\tb\x41\\\r with real backslashes. That becomes a, a tab, b, A
    // (0x41), one backslash and a CR, and the usual CR LF follows, which is why the client sees
    // two CRs in a row.
    QTest::newRow("send, escapes") << "send %1 a\\tb\\x41\\\\\\r" << QByteArray("a\tbA\\\r\r\n") << QByteArray()
                                   << "send to %1 : |a\tbA\\\r|" << false;
    // The CR that ends the command is taken as part of its line end and dropped; left in, the
    // client would get crlf with two CRs.
    QTest::newRow("send, the command ended by CR LF") << "send %1 crlf\r" << QByteArray("crlf\r\n") << QByteArray()
                                                      << "send to %1 : |crlf|" << false;
    QTest::newRow("sendall") << "sendall both" << QByteArray("both\r\n") << QByteArray("both\r\n")
                             << "send to %1 : |both|" << false;
    QTest::newRow("disconnect") << "disconnect %1" << QByteArray() << QByteArray()
                                << "connection of socket %1 is closed" << true;
    QTest::newRow("an empty line") << "" << QByteArray() << QByteArray() << "" << false;
    QTest::newRow("run") << "run %1 hello" << QByteArray("HELLO!\r\n") << QByteArray() << "send to %1 : |HELLO!|"
                         << false;
    // Run for A alone, yet B gets the line too, because the command's own definition ends in "to
    // all".
    QTest::newRow("run a command written to all") << "run %1 both" << QByteArray("BOTH\r\n")
                                                  << QByteArray("BOTH\r\n") << "send to %1 : |BOTH|" << false;
    // The status line waited for is that of the last step. Waiting for A's instead would let the
    // marker be typed while B is still to be sent, and the order at the client would be open.
    QTest::newRow("run a sequence") << "run %1 pair" << QByteArray("A\r\nB\r\n") << QByteArray()
                                    << "send to %1 : |B|" << false;
    QTest::newRow("runall") << "runall hello" << QByteArray("HELLO!\r\n") << QByteArray("HELLO!\r\n")
                            << "send to %1 : |HELLO!|" << false;
    QTest::newRow("stop, with nothing under way") << "stop" << QByteArray() << QByteArray() << "" << false;

    // For a refused command both clients must get the marker and nothing else, and the status log
    // must quote the command as typed and then give the reason.
    const auto bad = [](const char *name, const QString &command, const QString &why) {
        // Both values go into one arg() call, which replaces the two places in a single pass, so a
        // %1 inside the command survives for commands() to fill. With two chained calls the second
        // would put the reason into the command's %1.
        QTest::newRow(name) << command << QByteArray() << QByteArray()
                            << QStringLiteral("bad command '%1': %2").arg(command, why) << false;
    };
    const QString usage = "unknown command (send N TEXT, sendall TEXT, run N NAME, runall NAME, stop, disconnect N, "
                          "stats, quit)";
    bad("unknown", "hello", usage);
    bad("capitals", "SEND %1 x", usage);
    bad("send, no number", "send", "no socket number");
    bad("send, not a number", "send x1 hi", "'x1' is no socket number");
    bad("send, a negative number", "send -1 hi", "'-1' is no socket number");
    // The number is well formed but belongs to no connection, so the refusal comes from looking it
    // up and not from reading it.
    bad("send, no such connection", "send 99999 hi", "no connection 99999");
    bad("send, no escape", "send %1 a\\qb", "\\q is no escape (\\r \\n \\t \\0 \\\\ \\xHH)");
    bad("send, one hex digit", "send %1 \\x4", "\\x needs two hex digits");
    bad("send, a backslash last", "send %1 a\\", "a backslash at the end escapes nothing");
    bad("disconnect, no such connection", "disconnect 99999", "no connection 99999");
    // The extra word makes the whole command invalid: A stays connected, and the row expects it to
    // get the marker like the others.
    bad("disconnect, more after it", "disconnect %1 now", "disconnect takes nothing after the socket number");
    bad("stats, more after it", "stats now", "stats takes nothing after it");
    bad("quit, more after it", "quit now", "quit takes nothing after it");
    bad("stop, more after it", "stop now", "stop takes nothing after it");
    // The word after run is read as the socket number even where a command of that name exists;
    // runall is the form that takes a name alone.
    bad("run, no number", "run hello", "'hello' is no socket number");
    bad("run, no name", "run %1", "no command name");
    bad("run, no such command", "run %1 nope", "no command 'nope'");
    // The file defines hello in small letters, and names are matched with their case.
    bad("run, the name's case", "run %1 HELLO", "no command 'HELLO'");
    bad("run, no such connection", "run 99999 hello", "no connection 99999");
    bad("runall, no name", "runall", "no command name");
}

void TestHeadless::commands()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, toA);
    QFETCH(QByteArray, toB);
    QFETCH(QString, said);
    QFETCH(bool, endsA);
    HeadlessProgram program(*dir_, {"--commands", writeFile(*dir_, "named.commands", namedCommands)});
    // A connects and is identified before B does, so the number put for %1 is surely A's.
    const Fd a = program.connect();
    QVERIFY2(a.get() != -1, program.errors().constData());
    const int socketA = program.socketOf(a);
    const Fd b = program.connect();
    QVERIFY(b.get() != -1);
    QVERIFY(program.socketOf(b) != -1);
    const QString number = QString::number(socketA);

    program.command(QString(command).replace("%1", number).toStdString());
    // The status line shows that the command has been dealt with, so the marker typed next comes
    // after its effects.
    if (!said.isEmpty())
        QVERIFY2(program.wroteErr(QString(said).replace("%1", number).toStdString()), program.errors().constData());
    // For a closed connection the end itself is what A must see. It is left out of the byte
    // comparison below, since no marker can reach it.
    if (endsA) {
        QVERIFY(seesEnd(a.get()));
        // Said by the command, then by the connection's own thread.
        const std::string closed = "connection of socket " + number.toStdString() + " is closed";
        QVERIFY(waitFor([&] { return std::count(program.err().begin(), program.err().end(), closed) == 2; }));
    }
    program.command("sendall marker");
    const std::string marker = "marker\r\n";
    // The reads ask for exactly the expected bytes and the marker. Anything sent beyond the
    // expected text arrives before the marker and shifts it, so the comparison fails instead of
    // overlooking the extra bytes.
    if (!endsA)
        QCOMPARE(receiveBytes(a.get(), size_t(toA.size()) + marker.size()), toA.toStdString() + marker);
    QCOMPARE(receiveBytes(b.get(), size_t(toB.size()) + marker.size()), toB.toStdString() + marker);
    // With 0 the question is answered at once, without waiting: no command in the table, refused
    // or not, may end the run.
    QVERIFY2(!program.ended(0), program.errors().constData());
}

// A sequence stopped in its wait says where it stopped and sends no more.
void TestHeadless::stopEndsASequenceUnderWay()
{
    HeadlessProgram program(*dir_, {"--commands", writeFile(*dir_, "named.commands", namedCommands)});
    const Fd client = program.connect();
    const int socket = program.socketOf(client);
    QVERIFY2(socket != -1, program.errors().constData());
    const std::string number = std::to_string(socket);
    program.command("run " + number + " slow");
    // Once FIRST has gone out the sequence has only its 60 second wait before it, so the stop
    // typed next falls in step 2 of 3.
    QVERIFY2(program.wroteErr("send to " + number + " : |FIRST|"), program.errors().constData());
    program.command("stop");
    const std::string stopped = "sequence 'slow' to socket " + number + " stopped at step 2 of 3, wait ";
    QVERIFY2(waitFor([&] {
                 const std::vector<std::string> &err = program.err();
                 // Only the beginning is compared, up to the word wait; what the line says after
                 // that is left open.
                 return std::any_of(err.begin(), err.end(),
                                    [&](const std::string &line) { return line.starts_with(stopped); });
             }),
             program.errors().constData());
    program.command("sendall marker");
    // Fifteen bytes: FIRST with CR LF is 7 and marker with CR LF is 8. The marker directly after
    // FIRST shows that step 3 did not run when the wait was cut short.
    QCOMPARE(receiveBytes(client.get(), 15), std::string("FIRST\r\nmarker\r\n"));
}

// Without --commands, run has nothing to name: said, nothing sent.
void TestHeadless::runWithoutACommandsFile()
{
    HeadlessProgram program(*dir_, {});
    const Fd client = program.connect();
    const int socket = program.socketOf(client);
    QVERIFY2(socket != -1, program.errors().constData());
    // Kept in a variable because the refusal quotes the command word for word, socket number
    // included.
    const std::string line = "run " + std::to_string(socket) + " hello";
    program.command(line);
    QVERIFY2(program.wroteErr("bad command '" + line + "': no commands file (--commands FILE)"),
             program.errors().constData());
}

// Standard input from /dev/null, or closed by a script: the run goes on.
void TestHeadless::theEndOfInputEndsNothing()
{
    HeadlessProgram program(*dir_, {});
    // Closed before any client connects, so everything below happens with the input already at its
    // end.
    program.closeInput();
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(sendAll(client.get(), "still here\n"));
    QVERIFY(program.wroteOut(tagged(socket, "still here")));
    QVERIFY(!program.ended(0));
    // With standard input closed nobody can type quit any more; a signal is the way left to end
    // the run, and it too gives status 0.
    program.signal(SIGTERM);
    QVERIFY(program.ended());
    QCOMPARE(program.status(), 0);
}

void TestHeadless::statsCountEachConnection()
{
    const QString rules = writeFile(*dir_, "rules.txt", "equals PING => PONG\n");
    HeadlessProgram program(*dir_, {"--replies", rules});
    const Fd a = program.connect();
    QVERIFY2(a.get() != -1, program.errors().constData());
    const int socketA = program.socketOf(a);
    const Fd b = program.connect();
    const int socketB = program.socketOf(b);
    QVERIFY(socketA != -1 && socketB != -1);

    // A: 3 lines of 4 + 7 + 5 bytes in, their ends with them, the rule's 6
    // bytes out; B: nothing in, the operator's 5 bytes out.
    QVERIFY(sendAll(a.get(), "one\nthree\r\nPING\n"));
    // Each reply is received before stats is typed, so the counts of lines going out are settled
    // by then.
    QCOMPARE(receiveBytes(a.get(), 6), std::string("PONG\r\n"));
    program.command("send " + std::to_string(socketB) + " hey");
    QCOMPARE(receiveBytes(b.get(), 5), std::string("hey\r\n"));
    // PING is A's last line, so once it is shown all three of its lines have come in and been
    // handled.
    QVERIFY(program.wroteOut(tagged(socketA, "PING")));

    program.command("stats");
    // The port is that of the client's own end, which the server sees as the peer's. The seconds
    // are matched only by their form, one digit after the point, since the run's speed decides
    // their value.
    const QRegularExpression lineA(QStringLiteral("^socket %1 127\\.0\\.0\\.1:%2: 3 lines \\(16 bytes\\) in, 1 lines "
                                                  "\\(6 bytes\\) out, for \\d+\\.\\d s$")
                                       .arg(socketA)
                                       .arg(localPort(a.get())));
    const QRegularExpression lineB(QStringLiteral("^socket %1 127\\.0\\.0\\.1:%2: 0 lines \\(0 bytes\\) in, 1 lines "
                                                  "\\(5 bytes\\) out, for \\d+\\.\\d s$")
                                       .arg(socketB)
                                       .arg(localPort(b.get())));
    std::vector<std::string> stats;
    QVERIFY2(waitFor([&] {
                 // Each poll goes through the whole error output again, so the list starts empty
                 // each time; otherwise one line seen in two polls would count as two.
                 stats.clear();
                 for (const std::string &line : program.err())
                     if (line.starts_with("socket "))
                         stats.push_back(line);
                 return stats.size() >= 2;
             }),
             program.errors().constData());
    // The wait is content with two or more; this makes it exactly one line for each connection.
    // They are then compared in order, A's before B's.
    QCOMPARE(stats.size(), size_t(2));
    QVERIFY2(lineA.match(QString::fromStdString(stats[0])).hasMatch(), stats[0].c_str());
    QVERIFY2(lineB.match(QString::fromStdString(stats[1])).hasMatch(), stats[1].c_str());
}

void TestHeadless::jsonLines()
{
    HeadlessProgram program(*dir_, {"--json"});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(socket != -1);
    // 0xFF and 0xFE occur nowhere in valid UTF-8, so this line cannot be carried as plain text.
    // The length is given because the bytes are data and not a C string to be measured.
    const QByteArray undecodable("\xff\xfe ok", 5);
    // A quote, a backslash and a tab are what JSON must escape inside a string; they have to come
    // back unchanged after parsing.
    const std::string quoted = "quote \" back \\ tab \t";
    QVERIFY(sendAll(client.get(), "hello\n" + quoted + "\n" + undecodable.toStdString() + "\n" "日本\n"));
    // The four received lines are waited for before stats is typed, so the statistics are surely
    // the fifth object, at index 4.
    QVERIFY(waitFor([&] { return program.out().size() >= 4; }));
    program.command("stats");
    QVERIFY(waitFor([&] { return program.out().size() >= 5; }));
    QCOMPARE(program.out().size(), size_t(5));

    const QString peer = QStringLiteral("127.0.0.1:%1").arg(localPort(client.get()));
    // Date and time with three digits of milliseconds and an offset from UTC written as +hh:mm or
    // -hh:mm; a bare Z would not match.
    const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    // What the text field must hold for each line. In the third, each undecodable byte is written
    // out as \xFF or \xFE in visible characters, while the rest of the line stays readable.
    const QStringList texts{"hello", QString::fromStdString(quoted), QStringLiteral("\\xFF\\xFE ok"), "日本"};
    for (int i = 0; i < 4; ++i) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(program.out()[size_t(i)]), &error);
        QVERIFY2(document.isObject(), qPrintable(error.errorString()));
        const QJsonObject line = document.object();
        QVERIFY2(iso.match(line["time"].toString()).hasMatch(), qPrintable(line["time"].toString()));
        QCOMPARE(line["socket"].toInt(), socket);
        QCOMPARE(line["peer"].toString(), peer);
        QCOMPARE(line["dir"].toString(), QString("in"));
        QCOMPARE(line["text"].toString(), texts[i]);
        // Only the undecodable line carries the bytes field, its original bytes in Base64, so that
        // a reader can restore what the text can only describe. The other lines must not have the
        // field.
        if (i == 2)
            QCOMPARE(QByteArray::fromBase64(line["bytes"].toString().toLatin1()), undecodable);
        else
            QVERIFY(!line.contains("bytes"));
    }
    const QJsonObject stats = QJsonDocument::fromJson(QByteArray::fromStdString(program.out()[4])).object();
    QCOMPARE(stats["type"].toString(), QString("stats"));
    QCOMPARE(stats["socket"].toInt(), socket);
    QCOMPARE(stats["peer"].toString(), peer);
    QVERIFY(iso.match(stats["since"].toString()).hasMatch());
    QVERIFY(stats["seconds"].toDouble() >= 0);
    // For these texts the byte count below comes to 5 + 20 + 5 + 6 + 4 = 40: the two Japanese
    // characters take three bytes each in UTF-8, and the last 4 are the line ends.
    QCOMPARE(stats["linesIn"].toInt(), 4);
    // Every byte that came, the four LFs too.
    QCOMPARE(stats["bytesIn"].toInt(), int(5 + quoted.size() + 5 + std::string("日本").size() + 4));
    QCOMPARE(stats["linesOut"].toInt(), 0);
    QCOMPARE(stats["bytesOut"].toInt(), 0);
}

void TestHeadless::expectAndWithin_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("sent");      // by a client, if it gets in
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lastOut");      // the last received line written; "" none
    QTest::addColumn<QString>("lastErr");      // the last line on standard error; "" any

    // The first line does not match and must not end the run; the second does, and the run ends
    // with status 0 long before the 60 seconds are over.
    QTest::newRow("expect met") << QStringList{"--expect", "READY.*", "--within", "60"}
                                << QByteArray("booting\nREADY now\n") << 0 << "READY now" << "";
    QTest::newRow("expect met, no time given") << QStringList{"--expect", "go"} << QByteArray("wait\ngo\n") << 0
                                               << "go" << "";
    // Each line contains READY but has something before or after it, so a search inside the line
    // would wrongly succeed. The run must go on to its time limit and end with status 1.
    QTest::newRow("expect missed: the whole line must match")
        << QStringList{"--expect", "READY", "--within", "1"} << QByteArray("NOT READY\nREADY?\n") << 1 << ""
        << "lineserver: no line matched --expect within 1 s";
    QTest::newRow("expect missed: nothing came") << QStringList{"--expect", "READY", "--within", "0.5"}
                                                 << QByteArray() << 1 << ""
                                                 << "lineserver: no line matched --expect within 0.5 s";
    // Without an expectation there is nothing to miss, so running out of time is a normal end.
    QTest::newRow("within alone") << QStringList{"--within", "0.5"} << QByteArray() << 0 << "" << "";
}

void TestHeadless::expectAndWithin()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    QFETCH(QString, lastOut);
    QFETCH(QString, lastErr);
    HeadlessProgram program(*dir_, arguments);
    Fd client;
    if (!sent.isEmpty()) {
        client = program.connect();
        // The connection is demanded only where the line must be matched. A run with a short limit
        // may be over before the client gets in, and its outcome is the same without the client's
        // lines.
        if (status == 0)
            QVERIFY2(client.get() != -1, program.errors().constData());
        sendAll(client.get(), sent.toStdString());
    }
    QVERIFY2(program.ended(60000), program.errors().constData());
    QCOMPARE(program.status(), status);
    if (!lastOut.isEmpty()) {
        QVERIFY(!program.out().empty());
        // The seven characters cut off are the tag in front of the text: the padded socket number
        // and " : ". The matching line is the last one written, since the match ends the run.
        QCOMPARE(program.out().back().substr(7), lastOut.toStdString());
    }
    if (!lastErr.isEmpty()) {
        QVERIFY(!program.err().empty());
        QCOMPARE(program.err().back(), lastErr.toStdString());
    }
}

// Ended while a recording runs and the lines have only just been written:
// every one of them is in the record file, and it is closed.
void TestHeadless::aSignalEndsTheRunWithTheRecordingClosed_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestHeadless::aSignalEndsTheRunWithTheRecordingClosed()
{
    QFETCH(int, signal);
    constexpr int lines = 5000;
    // The record file lies in the test's folder, apart from standard output, so the two can be
    // compared line for line.
    const QString record = dir_->filePath("record.txt");
    HeadlessProgram program(*dir_, {"--record", record});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(socket != -1);
    std::string sent;
    for (int k = 0; k < lines; ++k)
        sent += floodLine(0, k) + "\n";
    QVERIFY(sendAll(client.get(), sent));
    // Waits only until the last line is on standard output and signals at once, so whatever the
    // recording still holds back has to be written out during the ending.
    QVERIFY(program.wroteOut(tagged(socket, floodLine(0, lines - 1))));
    program.signal(signal);
    QVERIFY2(program.ended(), program.errors().constData());
    QCOMPARE(program.status(), 0);

    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> recorded = file.readAll().split('\n');
    // Splitting 5000 lines at their LFs gives 5001 pieces. A last line cut short or left without
    // its LF would change this count or fail the comparison below.
    QCOMPARE(recorded.size(), lines + 1);  // the last LF's empty piece
    for (int k = 0; k < lines; ++k) {
        const QByteArray &line = recorded[k];
        // Compared from the tag on; what the recording puts before it is left open. Going through
        // by index checks the order as well.
        QVERIFY2(line.endsWith(" " + QByteArray::fromStdString(tagged(socket, floodLine(0, k)))), line.constData());
    }
}

// A standard output that takes nothing for a while (its reader is busy)
// holds the lines back, and gives them all, in order, once read again.
void TestHeadless::aFullStandardOutputWaitsAndLosesNothing()
{
    constexpr int lines = 20000;
    const QByteArray fifo = QFile::encodeName(dir_->filePath("out"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // The reading end is opened before the program starts. O_NONBLOCK lets that open return though
    // nobody writes yet, and O_CLOEXEC keeps the descriptor out of the started program.
    const Fd reader(::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.get() != -1);
    HeadlessProgram program(*dir_, {}, QString::fromLocal8Bit(fifo));
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(socket != -1);
    // Far more than a pipe holds (64 KiB), sent from a thread: the server
    // stops reading the client while the output is full.
    std::thread sender([&] {
        std::string sent;
        for (int k = 0; k < lines; ++k)
            sent += floodLine(1, k) + "\n";
        sendAll(client.get(), sent);
    });
    // FIONREAD tells how many bytes lie unread in the pipe without taking any. The limit is a
    // little under the pipe's 65536 bytes, so it is reached even if the pipe is not filled to the
    // last byte.
    QVERIFY(waitFor([&] {
        int queued = 0;
        return ::ioctl(reader.get(), FIONREAD, &queued) == 0 && queued >= 60000;
    }));
    // A full output must make the program wait, not give up.
    QVERIFY(!program.ended(0));

    // Nothing has been read until here. Each line taken out makes room for the next, and a line
    // missing, doubled or out of order stops the loop at its number.
    LineReader out(reader.get());
    std::string line;
    for (int k = 0; k < lines; ++k) {
        QVERIFY2(out.readLine(line, 20000), qPrintable(QString::number(k)));
        QCOMPARE(line, tagged(socket, floodLine(1, k)));
    }
    // Joined only after everything has been read: the sender gets rid of its last lines only as
    // the reading makes room, so joining before the loop would wait for ever.
    sender.join();
    program.command("quit");
    QVERIFY(program.ended());
    QCOMPARE(program.status(), 0);
}

// While it waits for a standard output nobody reads, a signal still ends
// it at once.
void TestHeadless::aSignalEndsTheWaitForAFullStandardOutput()
{
    const QByteArray fifo = QFile::encodeName(dir_->filePath("out"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const Fd reader(::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.get() != -1);
    HeadlessProgram program(*dir_, {}, QString::fromLocal8Bit(fifo));
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    QVERIFY(program.socketOf(client) != -1);
    std::thread sender([&] {
        std::string sent;
        for (int k = 0; k < 20000; ++k)
            sent += floodLine(2, k) + "\n";
        sendAll(client.get(), sent);
    });
    // The signal must come while the program is held up by its output, so the pipe has to be full
    // first, as in the test above.
    QVERIFY(waitFor([&] {
        int queued = 0;
        return ::ioctl(reader.get(), FIONREAD, &queued) == 0 && queued >= 60000;
    }));
    // No byte of the pipe is read before or after this, so the end cannot come from the output
    // having become free again.
    program.signal(SIGTERM);
    QVERIFY2(program.ended(), program.errors().constData());
    QCOMPARE(program.status(), 0);
    ::shutdown(client.get(), SHUT_RDWR);  // the sender, held up by the full pipe, goes
    // The thread uses the client's descriptor and this function's variables by reference, so it
    // has to be finished before they go out of scope.
    sender.join();
}

// A reader that has had enough (head -n 1, grep -m 1) ends the run as it
// ends a pipeline: status 0, said on standard error.
void TestHeadless::aClosedStandardOutputEndsTheRun()
{
    const QByteArray fifo = QFile::encodeName(dir_->filePath("out"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // Not const, because closing this end in the middle of the run is what the test is about.
    // O_CLOEXEC matters here: a copy left open in the program would keep the pipe alive after
    // reset().
    Fd reader(::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.get() != -1);
    HeadlessProgram program(*dir_, {}, QString::fromLocal8Bit(fifo));
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(sendAll(client.get(), "first\n"));
    LineReader out(reader.get());
    std::string line;
    // One line read to its end shows that the output worked, so the later end is due to the
    // closing alone.
    QVERIFY(out.readLine(line, 20000));
    QCOMPARE(line, tagged(socket, "first"));
    reader.reset();
    // The next line written finds nobody to read it.
    int k = 0;
    // A closed pipe is noticed only on writing, so each poll sends one more line to be written.
    // The result of sendAll is ignored, because the server may go away between two polls.
    QVERIFY2(waitFor([&] {
                 sendAll(client.get(), "more " + std::to_string(k++) + "\n");
                 return program.ended(0);
             }),
             program.errors().constData());
    QCOMPARE(program.status(), 0);
    QCOMPARE(program.err().back(), std::string("lineserver: standard output closed: ending"));
}

// The received log's view option, as the window last had it, holds here too.
void TestHeadless::arrivalTimesAsTheWindowLastShowedThem()
{
    // The settings file must be there before the program starts, which is why it is written before
    // HeadlessProgram is constructed.
    writeFile(*dir_, "config/lineserver/lineserver.conf", "[view]\narrivalTimes=true\n");
    HeadlessProgram program(*dir_, {});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(sendAll(client.get(), "timed\n"));
    QVERIFY(waitFor([&] { return !program.out().empty(); }));
    // The tagged line is escaped before it goes into the pattern, so none of its characters acts
    // as a regular expression; only the time in front is matched by its form.
    const QRegularExpression shown(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} %1$")
                                       .arg(QRegularExpression::escape(QString::fromStdString(tagged(socket, "timed")))));
    QVERIFY2(shown.match(QString::fromStdString(program.out().front())).hasMatch(), program.out().front().c_str());
}

// With View > Line Ends > Show Line Ends left on, each line ends in its
// mark and its trailing blanks show, as in the window's log.
void TestHeadless::lineEndsAsTheWindowLastShowedThem_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("shown");  // after the tag
    QTest::newRow("LF") << true << QByteArray("lf\n") << QString("lf\u240A");
    // Traced: the blank shows as U+2423, the tab as U+21E5, the CR as U+240D and the LF as U+240A,
    // four marks after the word two.
    QTest::newRow("CR LF, blanks before it") << true << QByteArray("two \t\r\n") << QString("two\u2423\u21E5\u240D\u240A");
    // With the option off, the line end is cut off without a mark, CR included, and the trailing
    // blank stays an ordinary blank.
    QTest::newRow("not chosen") << false << QByteArray("plain \r\n") << QString("plain ");
}

void TestHeadless::lineEndsAsTheWindowLastShowedThem()
{
    QFETCH(bool, remembered);
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);
    // The row with the option off gets an empty settings file, so it runs on the defaults.
    writeFile(*dir_, "config/lineserver/lineserver.conf", remembered ? "[view]\nlineEnds=true\n" : "");
    HeadlessProgram program(*dir_, {});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(sendAll(client.get(), sent.toStdString()));
    QVERIFY(waitFor([&] { return !program.out().empty(); }));
    QCOMPARE(QString::fromStdString(program.out().front()), QString::fromStdString(tagged(socket, "")) + shown);
}

void TestHeadless::sentLinesOnStandardOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("remembered");  // the window's View > Sent Lines was left on
    // The result of the other two columns: --show-sent turns the lines on in both formats, while
    // the remembered choice counts only for the plain format.
    QTest::addColumn<bool>("shown");
    const QStringList sent{"--show-sent"};
    QTest::newRow("neither") << QStringList{} << false << false;
    QTest::newRow("--show-sent") << sent << false << true;
    QTest::newRow("as the window last showed them") << QStringList{} << true << true;
    QTest::newRow("--json alone") << QStringList{"--json"} << false << false;
    // A program reading JSON Lines gets the same output whatever was last chosen in the window;
    // only the option on the command line adds the sent lines.
    QTest::newRow("--json: not for the window's choice") << QStringList{"--json"} << true << false;
    QTest::newRow("--json --show-sent") << QStringList{"--json", "--show-sent"} << false << true;
}

// A rule's reply, a sent command's line and a line sent to all, each shown
// after the line it answers (or at once), "%4d > [ORIGIN] %s", or in JSON
// Lines with "dir": "out"; the status log as ever.
void TestHeadless::sentLinesOnStandardOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, remembered);
    QFETCH(bool, shown);
    if (remembered)
        writeFile(*dir_, "config/lineserver/lineserver.conf", "[view]\nsentLines=true\n");
    const QString rules = writeFile(*dir_, "rules.txt", "equals PING => PONG\n");
    HeadlessProgram program(*dir_, QStringList{"--replies", rules} + arguments);
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(socket != -1);
    QVERIFY(sendAll(client.get(), "PING\n"));
    QCOMPARE(receiveBytes(client.get(), 6), std::string("PONG\r\n"));
    // A read's reply goes before the read is shown, with it: the operator's
    // line comes after both once they are.
    QVERIFY(waitFor([&] { return program.out().size() == (shown ? 2u : 1u); }));
    program.command("send " + std::to_string(socket) + " one");
    QCOMPARE(receiveBytes(client.get(), 5), std::string("one\r\n"));
    program.command("sendall two");
    QCOMPARE(receiveBytes(client.get(), 5), std::string("two\r\n"));
    QVERIFY(sendAll(client.get(), "done\n"));
    QVERIFY(program.wroteErr("send to " + std::to_string(socket) + " : |two|"));
    // All five lines are PING, PONG, one, two and done; without the sent lines only PING and done
    // remain.
    QVERIFY(waitFor([&] { return program.out().size() >= (shown ? 5u : 2u); }));

    const bool json = arguments.contains("--json");
    struct Line {
        const char *dir;
        std::string text;
        std::string origin;
    };
    // An empty origin marks a received line. The sent ones go in between PING and done, so the
    // order is checked as well as the content.
    std::vector<Line> expected{{"in", "PING", ""}};
    if (shown)
        expected.insert(expected.end(), {{"out", "PONG", "rule 1"}, {"out", "one", "typed"}, {"out", "two", "all"}});
    expected.push_back({"in", "done", ""});
    QCOMPARE(program.out().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string &got = program.out()[i];
        // In the plain format the origin chooses the tag: the ordinary one for received lines,
        // SentTag with the origin for sent ones. The JSON branch below checks socket, direction
        // and text, and does not look at the origin.
        if (!json) {
            const std::string tag = expected[i].origin.empty() ? tagged(socket, "")
                                                                : text::SentTag(socket, expected[i].origin);
            QCOMPARE(got, tag + expected[i].text);
            continue;
        }
        const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(got)).object();
        QCOMPARE(line["socket"].toInt(), socket);
        QCOMPARE(line["dir"].toString(), QString::fromLatin1(expected[i].dir));
        QCOMPARE(line["text"].toString(), QString::fromStdString(expected[i].text));
    }
    // PONG, one and two are each said once in the status log in every row, whether or not they are
    // shown on standard output.
    QCOMPARE(std::count_if(program.err().begin(), program.err().end(),
                           [](const std::string &line) { return line.starts_with("send to "); }),
             3);
}

// --times sent: each line shows how long after the last line sent to its
// connection it came, "+-" before any; a client that waits before it
// answers shows at least that wait.
void TestHeadless::timesSinceTheLastSend()
{
    constexpr int waitMs = 150;
    HeadlessProgram program(*dir_, {"--times", "sent"});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(sendAll(client.get(), "first\n"));
    QVERIFY(waitFor([&] { return program.out().size() == 1; }));
    // Nothing has been sent to this connection yet, so the line carries the mark for no time.
    QCOMPARE(program.out().front(), text::SinceText(text::noSince).toStdString() + ' ' + tagged(socket, "first"));
    program.command("send " + std::to_string(socket) + " question");
    QCOMPARE(receiveBytes(client.get(), 10), std::string("question\r\n"));
    // Started once the client has the question, thus after the server sent it. The time the server
    // measures begins earlier and ends later than this one, so it cannot come out below 150 ms.
    QElapsedTimer waited;
    waited.start();
    QVERIFY(waitFor([&] { return waited.elapsed() >= waitMs; }));
    QVERIFY(sendAll(client.get(), "answer\n"));
    QVERIFY(waitFor([&] { return program.out().size() == 2; }));
    // The number is padded with blanks on the left, so any count of them is accepted before the
    // plus sign.
    const QRegularExpression shown(QStringLiteral("^ *\\+(\\d+) ms %1$")
                                       .arg(QRegularExpression::escape(QString::fromStdString(tagged(socket, "answer")))));
    const QRegularExpressionMatch match = shown.match(QString::fromStdString(program.out().back()));
    QVERIFY2(match.hasMatch(), program.out().back().c_str());
    const int ms = match.captured(1).toInt();
    // The lower limit is the client's wait. The upper one is wide enough for a slow machine and
    // still catches a time counted from a wrong starting point.
    QVERIFY2(ms >= waitMs && ms < 10000, program.out().back().c_str());
}

// A named command sent at once and a sequence: each line shown as the
// command's, in the order the client had them.
void TestHeadless::namedCommandsSayWhatSentTheirLines()
{
    HeadlessProgram program(*dir_, {"--show-sent", "--commands", writeFile(*dir_, "named.commands", namedCommands)});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.errors().constData());
    const int socket = program.socketOf(client);
    QVERIFY(socket != -1);
    program.command("run " + std::to_string(socket) + " hello");
    // Each command's lines are received before the next command is typed, which fixes the order
    // expected below. The eighth byte is the LF after HELLO! and its CR.
    QCOMPARE(receiveBytes(client.get(), 8), std::string("HELLO!\r\n"));
    program.command("run " + std::to_string(socket) + " pair");
    QCOMPARE(receiveBytes(client.get(), 6), std::string("A\r\nB\r\n"));
    // A received line comes last, so that its appearance shows that the sent lines before it have
    // been written as well.
    QVERIFY(sendAll(client.get(), "thanks\n"));
    QVERIFY(waitFor([&] { return program.out().size() >= 4; }));
    // The origin names the command and not the step, so both lines of the sequence carry the same
    // tag.
    const std::vector<std::string> expected{text::SentTag(socket, "command hello") + "HELLO!",
                                            text::SentTag(socket, "command pair") + "A",
                                            text::SentTag(socket, "command pair") + "B", tagged(socket, "thanks")};
    QCOMPARE(program.out(), expected);
}

// The guiless main creates a QCoreApplication, so the test itself needs no display either and can
// run where the program is meant to run.
QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
