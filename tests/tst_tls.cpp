// Clients that speak TLS: OpenSSL's own client API, openssl s_client and
// ncat --ssl on 127.0.0.1, against a running TLS listener beside a plain
// one. What the status log says of each session, the lines both ways, and
// the clients that do not handshake, or not in time, or speak plain TCP.

#include "lineends.h"
#include "net.h"
#include "nettesting.h"
#include "replies.h"
#include "support/child.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "tlsserver.h"

#include <QRegularExpression>
#include <QtTest>

#include <openssl/ssl.h>

#include <optional>
#include <string>
#include <vector>

using namespace support;

namespace {

// Builds the line the receive log is expected to show: the socket number right-aligned in four
// columns, then the text. Socket 7 and "hello" give "   7 : hello".
QString received(int socket, const QString &text)
{
    return QString("%1 : %2").arg(socket, 4).arg(text);
}

// The status log's first line that begins with `start`; its place in `at`.
QString lineStarting(LogView &status, const QString &start, qsizetype *at = nullptr)
{
    // One snapshot is searched, so the place written to `at` is an index into the log as it stood
    // at this call.
    const QStringList all = lines(&status);
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].startsWith(start)) {
            // Written on a match and left alone otherwise, so a caller that starts with -1 still
            // has -1 when there is no such line.
            if (at)
                *at = i;
            return all[i];
        }
    }
    return {};
}

// Polls the log until the line is there, since the server may log it after the client's handshake
// has returned. The result is empty when `ms` runs out, so callers have to check it. The colon
// after the number keeps socket 1 from matching the line of socket 12.
QString tlsLine(LogView &status, int socket, int ms = 20000)
{
    QString line;
    waitFor([&] { return !(line = lineStarting(status, QString("TLS on socket %1: ").arg(socket))).isEmpty(); }, ms);
    return line;
}

// Waits like tlsLine(), but hands back only the reason that follows the fixed start of the line.
QString failedLine(LogView &status, int socket, int ms = 20000)
{
    const QString start = QString("TLS handshake with socket %1 failed: ").arg(socket);
    QString line;
    waitFor([&] { return !(line = lineStarting(status, start)).isEmpty(); }, ms);
    // On a timeout `line` is empty, and mid() past the end gives an empty string, so a missing
    // line shows up as an empty reason in the caller's comparison.
    return line.mid(start.size());
}

}  // namespace

// Each test builds a TlsServer of its own, so line indexes and counts in the logs start afresh.
// What the tests share is the set of certificates and the settings made through net:: and
// replies::, which cleanup() puts back.
class TestTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void linesBothWays_data();
    void linesBothWays();
    void fingerprintIsTheCertificates();
    void plainAndTlsListenersAtOnce();
    void plainClientOnTlsPort_data();
    void plainClientOnTlsPort();
    void aClientThatNeverHandshakesHoldsUpNobody();
    void linesQueuedBeforeTheHandshakeGoAfterIt();
    void clientCertificate_data();
    void clientCertificate();
    void aLineLeftWithoutItsEndIsShownOnceQuiet();
    void linesSentJustBeforeTheCloseAreShown_data();
    void linesSentJustBeforeTheCloseAreShown();
    void endsWithCloseNotify_data();
    void endsWithCloseNotify();
    void aRuleAnswersThroughTls();
    void aClientThatStopsReadingHoldsUpNobody();
    void thirdPartyClients_data();
    void thirdPartyClients();

private:
    // Made once by initTestCase(); clientCertificate() takes the authority's file and the clients'
    // .pem and .key files from it.
    ClientCertificates certificates_;
};

// A failure here keeps Qt Test from running the tests at all, so they may rely on the certificates
// being there.
void TestTls::initTestCase()
{
    net::Start();
    QVERIFY(certificates_.make());
}

// Qt Test calls this after each test and each data row, failed ones too. Without it a short
// handshake limit, an idle flush or a reply rule set by one test would change the next.
void TestTls::cleanup()
{
    net::SetHandshakeLimitForTesting({});
    net::SetIdleFlush(0);
    replies::Apply({});
}

void TestTls::linesBothWays_data()
{
    // The highest version the client offers. With 0 the row expects the two sides to settle on TLS
    // 1.3.
    QTest::addColumn<int>("maxVersion");
    QTest::addColumn<QString>("version");
    QTest::newRow("TLS 1.3") << 0 << "TLSv1.3";
    QTest::newRow("TLS 1.2") << int(TLS1_2_VERSION) << "TLSv1.2";
}

void TestTls::linesBothWays()
{
    QFETCH(int, maxVersion);
    QFETCH(QString, version);
    TlsServer s;
    TlsClientOptions options;
    options.maxVersion = maxVersion;
    const auto client = tlsClient(s.tlsPort, options);
    QVERIFY2(client->ok(), client->error().c_str());
    QCOMPARE(QString::fromStdString(client->version()), version);
    // The log speaks of the server's own socket number, which the client cannot know. Its local
    // port is what both ends know, and leads to that number.
    const int n = acceptedSocket(s.status, localPort(client->fd()));
    QVERIFY(n != -1);
    // Said after the accept lines, with the version and the cipher agreed.
    const QString said = tlsLine(s.status, n);
    QVERIFY2(said.startsWith(QString("TLS on socket %1: %2, ").arg(n).arg(version)), qPrintable(said));
    QVERIFY2(!said.contains("client certificate"), qPrintable(said));
    // Both start at -1 and are set only when their line is found. Checking numberAt against -1 is
    // enough: a tlsAt above it cannot be -1 either.
    qsizetype tlsAt = -1, numberAt = -1;
    lineStarting(s.status, said, &tlsAt);
    lineStarting(s.status, QString("comm socket no=%1").arg(n), &numberAt);
    QVERIFY(numberAt != -1 && numberAt < tlsAt);

    // Many lines in one write: records and reads end in mid-line.
    std::string many = "hello\r\nsecond\n";
    for (int k = 0; k < 1000; ++k)
        many += numberedLine(k, 60) + "\n";
    QVERIFY(client->send(many));
    // The 1002 lines are "hello", "second" and the 1000 numbered ones, so index 1001 holds number
    // 999. The first ended in CR LF and the second in LF alone; neither end may show in the text.
    WAIT_COMPARE(s.recv.lineCount(), 1002, 20000);
    QCOMPARE(s.recv.lineText(0), received(n, "hello"));
    QCOMPARE(s.recv.lineText(1), received(n, "second"));
    QCOMPARE(s.recv.lineText(1001), received(n, QString::fromStdString(numberedLine(999, 60))));

    // The other way: the longest line there is, and a burst the socket
    // takes in parts.
    const std::string longest(9998, 'x');
    QCOMPARE(SendLine(n, longest.c_str()), 0);
    // The client reads in this same thread, and not before the last of these calls has returned. A
    // SendLine() that waited for its peer to read could therefore hang the test.
    for (int k = 0; k < 2000; ++k)
        QCOMPARE(SendLine(n, numberedLine(k, 200).c_str()), 0);
    std::string line;
    QVERIFY(client->readLine(line));
    QCOMPARE(line, longest);
    // Comparing by number shows a lost, doubled or misplaced line at the very place where it
    // happens.
    for (int k = 0; k < 2000; ++k) {
        QVERIFY(client->readLine(line));
        QCOMPARE(line, numberedLine(k, 200));
    }
}

// The fingerprint is taken from three sources that must agree: the status log, the openssl tool
// reading the certificate file, and the certificate a client is shown in its handshake.
void TestTls::fingerprintIsTheCertificates()
{
    TlsServer s;
    const QString made = QString("listen socket %1 is made.").arg(s.tlsListener);
    // Read without waiting: the listener's lines have to be in the log by the time the TlsServer
    // is built. The indexes `at`, `at + 1` and `at + 2` all refer to this one copy.
    const QStringList all = lines(&s.status);
    const qsizetype at = all.indexOf(made);
    // After the port it listens on.
    QVERIFY(at != -1 && at + 2 < all.size());
    QVERIFY2(all[at + 1].startsWith(QString("listen socket %1 listens on port ").arg(s.tlsListener)),
             qPrintable(all[at + 1]));
    const QString said = all[at + 2];
    const QString start = QString("listen socket %1 speaks TLS: ").arg(s.tlsListener);
    QVERIFY2(said.startsWith(start), qPrintable(said));
    // In the very words of the openssl tool, so that a client may compare.
    const QString tool = run("openssl", {"x509", "-fingerprint", "-sha256", "-noout", "-in",
                                         QString::fromStdString(s.credentials.certificate)})
                             .value_or(QString());
    // A tool that could not be run gives an empty string, which is caught here and not as a
    // puzzling mismatch below.
    QVERIFY(!tool.isEmpty());
    QCOMPARE(said.mid(start.size()), tool);
    // 31 pairs with a colon and one without make the 32 bytes of a SHA-256 digest.
    QVERIFY(QRegularExpression("^sha256 Fingerprint=([0-9A-F]{2}:){31}[0-9A-F]{2}$").match(tool).hasMatch());
    // What a client sees, and the plain listener says nothing of the kind.
    const auto client = tlsClient(s.tlsPort);
    QVERIFY2(client->ok(), client->error().c_str());
    // The client's value is the hex pairs alone, so the tool's label is put before it.
    QCOMPARE("sha256 Fingerprint=" + QString::fromStdString(client->serverFingerprint()), tool);
    QVERIFY(lineStarting(s.status, QString("listen socket %1 speaks").arg(s.listenSocket)).isEmpty());
}

void TestTls::plainAndTlsListenersAtOnce()
{
    TlsServer s;
    const Fd plain = connectClient(s.port);
    const auto secured = tlsClient(s.tlsPort);
    QVERIFY2(secured->ok(), secured->error().c_str());
    const int p = acceptedSocket(s.status, localPort(plain.get()));
    const int t = acceptedSocket(s.status, localPort(secured->fd()));
    QVERIFY(p != -1 && t != -1);
    QVERIFY(sendAll(plain.get(), "in the clear\n"));
    QVERIFY(secured->send("in secret\n"));
    WAIT_COMPARE(s.recv.lineCount(), 2, 20000);
    // The two lines come over separate connections and may be logged in either order, so they are
    // looked up and not compared by index.
    QVERIFY(lines(&s.recv).contains(received(p, "in the clear")));
    QVERIFY(lines(&s.recv).contains(received(t, "in secret")));
    QVERIFY(!tlsLine(s.status, t).isEmpty());
    // Looked for only after the plain client's line has been received and the TLS one's session
    // logged, so that absence means something.
    QVERIFY(lineStarting(s.status, QString("TLS on socket %1:").arg(p)).isEmpty());
    QCOMPARE(SendLine(p, "plain back"), 0);
    QCOMPARE(SendLine(t, "secret back"), 0);
    // Ten characters and CR LF make the 12 bytes. The TLS client's readLine() below gives its line
    // without the end.
    QCOMPARE(receiveBytes(plain.get(), 12), std::string("plain back\r\n"));
    std::string line;
    QVERIFY(secured->readLine(line));
    QCOMPARE(line, std::string("secret back"));
}

void TestTls::plainClientOnTlsPort_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");  // OpenSSL's
    // OpenSSL judges by the first bytes it gets: "GET " it knows as HTTP, while "hello" is merely
    // no TLS record. The seven bytes sent are more than the five of a record header, so the server
    // need not wait for more.
    QTest::newRow("a line") << QByteArray("hello\r\n") << "wrong version number";
    QTest::newRow("an HTTP request") << QByteArray("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n") << "http request";
}

void TestTls::plainClientOnTlsPort()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TlsServer s;
    const Fd client = connectClient(s.tlsPort);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    QVERIFY(n != -1);
    QVERIFY(sendAll(client.get(), bytes.toStdString()));
    QCOMPARE(failedLine(s.status, n), reason);
    QVERIFY(seesEnd(client.get()));
    QTRY_COMPARE_WITH_TIMEOUT(s.count(closedLine(n)), 1, 10000);
    // Checked once the connection is logged as closed, when nothing more can come from it: the
    // bytes of a failed handshake must not turn up as a received line.
    QCOMPARE(s.recv.lineCount(), 0);
}

void TestTls::aClientThatNeverHandshakesHoldsUpNobody()
{
    // Set before the server is built and the silent client comes. It has to be long enough for the
    // other client to be served in full first, and short enough not to hold up the suite.
    net::SetHandshakeLimitForTesting(std::chrono::milliseconds(4000));
    TlsServer s;
    const Fd silent = connectClient(s.tlsPort);
    const int quiet = acceptedSocket(s.status, localPort(silent.get()));
    QVERIFY(quiet != -1);
    // Served in full while the silent one's handshake is still awaited.
    const auto other = tlsClient(s.tlsPort);
    QVERIFY2(other->ok(), other->error().c_str());
    const int n = acceptedSocket(s.status, localPort(other->fd()));
    QVERIFY(other->send("not held up\n"));
    QTRY_COMPARE_WITH_TIMEOUT(s.recv.lineCount(), 1, 10000);
    QCOMPARE(s.recv.lineText(0), received(n, "not held up"));
    // The silent client's handshake must still be pending here; otherwise the other one was served
    // after it and not beside it.
    QVERIFY(lineStarting(s.status, QString("TLS handshake with socket %1").arg(quiet)).isEmpty());

    // The 4000 ms set above, as the log words them. The wait of up to 20 s in failedLine() leaves
    // ample room for the limit to pass.
    QCOMPARE(failedLine(s.status, quiet), QString("not finished within 4 s"));
    QVERIFY(seesEnd(silent.get()));
    QTRY_COMPARE_WITH_TIMEOUT(s.count(closedLine(quiet)), 1, 10000);
    // The limit ends the silent connection alone; the client that did its handshake stays
    // connected.
    QCOMPARE(s.count(closedLine(n)), 0);
}

void TestTls::linesQueuedBeforeTheHandshakeGoAfterIt()
{
    TlsServer s;
    // TCP only for now: the server accepts and gives the connection its number before any TLS byte
    // has been sent.
    Fd tcp = connectClient(s.tlsPort);
    const int n = acceptedSocket(s.status, localPort(tcp.get()));
    QVERIFY(n != -1);
    // Accepted with 0 although there is no session to encrypt it yet, so the line has to be kept
    // until there is one.
    QCOMPARE(SendLine(n, "before the handshake"), 0);
    // The descriptor moves into the TLS client here and `tcp` is empty afterwards, which is why
    // its local port was looked up before.
    const auto client = served([&] { return std::make_unique<TlsClient>(std::move(tcp)); });
    QVERIFY2(client->ok(), client->error().c_str());
    std::string line;
    QVERIFY(client->readLine(line));
    QCOMPARE(line, std::string("before the handshake"));
}

void TestTls::clientCertificate_data()
{
    QTest::addColumn<QString>("certificate");  // none: the client shows none
    QTest::addColumn<QString>("said");         // the TLS line's end, or the failure's start
    QTest::addColumn<bool>("taken");
    QTest::newRow("signed by the authority") << "client" << ", client certificate O=lineserver tests,CN=tls client"
                                             << true;
    QTest::newRow("required and missing") << "" << "peer did not return a certificate" << false;
    QTest::newRow("signed by itself") << "self" << "certificate verify failed" << false;
}

void TestTls::clientCertificate()
{
    QFETCH(QString, certificate);
    QFETCH(QString, said);
    QFETCH(bool, taken);
    // Given an authority's file, the server demands a client certificate signed by it; the row
    // without one expects the handshake to fail.
    TlsServer s(certificates_.path("ca.pem").toStdString());
    TlsClientOptions options;
    if (!certificate.isEmpty()) {
        options.certificate = certificates_.path(qPrintable(certificate + ".pem")).toStdString();
        options.key = certificates_.path(qPrintable(certificate + ".key")).toStdString();
    }
    // TLS 1.2: the client learns of a refused certificate in the handshake
    // itself, and with 1.3 only at its first read.
    options.maxVersion = TLS1_2_VERSION;
    const auto client = tlsClient(s.tlsPort, options);
    QCOMPARE(client->ok(), taken);
    // The refused client is looked up too, so its socket must still be open after the failed
    // handshake for its local port to be read.
    const int n = acceptedSocket(s.status, localPort(client->fd()));
    QVERIFY(n != -1);
    if (taken) {
        QVERIFY2(tlsLine(s.status, n).endsWith(said), qPrintable(tlsLine(s.status, n)));
        QVERIFY(client->send("shown\n"));
        QTRY_COMPARE_WITH_TIMEOUT(s.recv.lineCount(), 1, 10000);
    } else {
        // Only the start is compared with the expected reason, while a session's line is compared
        // by its end, where the certificate's subject stands.
        QVERIFY2(failedLine(s.status, n).startsWith(said), qPrintable(failedLine(s.status, n)));
        QTRY_COMPARE_WITH_TIMEOUT(s.count(closedLine(n)), 1, 10000);
    }
}

// The idle flush waits for the socket's bytes; through TLS those of one
// record come whole, or are held by the session already.
void TestTls::aLineLeftWithoutItsEndIsShownOnceQuiet()
{
    // Set before the server is built; cleanup() puts it back to 0.
    net::SetIdleFlush(300);
    TlsServer s;
    const auto client = tlsClient(s.tlsPort);
    QVERIFY2(client->ok(), client->error().c_str());
    const int n = acceptedSocket(s.status, localPort(client->fd()));
    // One write with a complete line and the beginning of another: the first is shown by its line
    // end, the second only by the quiet that follows.
    QVERIFY(client->send("whole\npart of a line"));
    QTRY_COMPARE_WITH_TIMEOUT(s.recv.lineCount(), 2, 10000);
    QCOMPARE(s.recv.lineText(1), received(n, "part of a line"));
    QCOMPARE(s.recv.lineEnd(1), LineEnd::unended);
    // What comes after the flush is a line of its own, its leading space kept; it is not joined to
    // the part already shown.
    QVERIFY(client->send(" and the rest\n"));
    QTRY_COMPARE_WITH_TIMEOUT(s.recv.lineCount(), 3, 10000);
    QCOMPARE(s.recv.lineText(2), received(n, " and the rest"));
}

void TestTls::linesSentJustBeforeTheCloseAreShown_data()
{
    QTest::addColumn<int>("maxVersion");
    // TLS 1.3 sends session tickets after the handshake, when this client reads no more. In TLS
    // 1.2 they belong to the handshake and are read with it.
    QTest::newRow("TLS 1.3") << 0;
    QTest::newRow("TLS 1.2") << int(TLS1_2_VERSION);
}

// A client that only writes, and closes as soon as its last line is out:
// had the server sent it anything it never read (TLS 1.3 session tickets,
// say), its system would end the connection with a reset and throw away
// what it had not sent yet.
void TestTls::linesSentJustBeforeTheCloseAreShown()
{
    QFETCH(int, maxVersion);
    TlsServer s;
    TlsClientOptions options;
    options.maxVersion = maxVersion;
    const auto client = tlsClient(s.tlsPort, options);
    QVERIFY2(client->ok(), client->error().c_str());
    const int n = acceptedSocket(s.status, localPort(client->fd()));
    QVERIFY(!tlsLine(s.status, n).isEmpty());
    constexpr int count = 20000;
    std::string all;
    for (int k = 0; k < count; ++k)
        all += numberedLine(k, 60) + "\n";
    QVERIFY(served([&] { return client->send(all); }));
    // The close_notify has to go out while the descriptor is still open, so it comes before
    // closeSocket().
    client->sendCloseNotify();
    client->closeSocket();
    QTRY_COMPARE_WITH_TIMEOUT(s.count(closedLine(n)), 1, 20000);
    // Compared once, without waiting: by the time the connection is logged as closed, its last
    // line must have been shown.
    QCOMPARE(s.recv.lineCount(), count);
    QCOMPARE(s.recv.lineText(count - 1), received(n, QString::fromStdString(numberedLine(count - 1, 60))));
}

void TestTls::endsWithCloseNotify_data()
{
    QTest::addColumn<bool>("byOperator");
    QTest::newRow("the operator's disconnect") << true;
    QTest::newRow("the client's close_notify") << false;
}

void TestTls::endsWithCloseNotify()
{
    QFETCH(bool, byOperator);
    TlsServer s;
    const auto client = tlsClient(s.tlsPort);
    QVERIFY2(client->ok(), client->error().c_str());
    const int n = acceptedSocket(s.status, localPort(client->fd()));
    // Waits until the server too has finished the handshake, so that the disconnect below meets a
    // session that can send a close_notify.
    QVERIFY(!tlsLine(s.status, n).isEmpty());
    // Either way the server's close_notify comes before the connection's
    // end: a client can tell that end from a cut connection.
    if (byOperator) {
        QVERIFY(net::EndConnection(n));
    } else {
        QVERIFY(client->send("last\n"));
        client->sendCloseNotify();
    }
    QCOMPARE(served([&] { return client->awaitEnd(); }), TlsEnd::closeNotify);
    QTRY_COMPARE_WITH_TIMEOUT(s.count(closedLine(n)), 1, 10000);
    // "last" is sent only in the client's row. There it must be shown even though the close_notify
    // follows at once; in the operator's row it must be absent.
    QCOMPARE(lines(&s.recv).contains(received(n, "last")), !byOperator);
}

void TestTls::aRuleAnswersThroughTls()
{
    TlsServer s;
    // The rule matches the line without its end: the client sends "PING" and a newline. cleanup()
    // removes the rule again.
    replies::Apply({replies::Rule{true, replies::Kind::equals, "PING", "PONG"}});
    const auto client = tlsClient(s.tlsPort);
    QVERIFY2(client->ok(), client->error().c_str());
    const int n = acceptedSocket(s.status, localPort(client->fd()));
    QVERIFY(client->send("PING\n"));
    std::string line;
    QVERIFY(served([&] { return client->readLine(line); }));
    QCOMPARE(line, std::string("PONG"));
    // The answer is logged in the same form as a line the operator sends, and exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(s.count(QString("send to %1 : |PONG|").arg(n)), 1, 10000);
}

void TestTls::aClientThatStopsReadingHoldsUpNobody()
{
    TlsServer s;
    TlsClientOptions small;
    // A small buffer makes the client's side fill up early, so that the server is soon left with
    // bytes it cannot send.
    small.receiveBuffer = 4096;
    const auto stalled = tlsClient(s.tlsPort, small);
    const auto reader = tlsClient(s.tlsPort);
    QVERIFY(stalled->ok() && reader->ok());
    const int a = acceptedSocket(s.status, localPort(stalled->fd()));
    const int b = acceptedSocket(s.status, localPort(reader->fd()));
    const std::string big(9998, 'z');
    // 400 lines of 9998 bytes are nearly 4 MB, none of which the client reads. Each call must
    // still return 0 at once and not wait for room.
    for (int k = 0; k < 400; ++k)
        QCOMPARE(SendLine(a, big.c_str()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(net::QueuedBytes(a) > 0, 10000);
    // What the stalled one's session has not taken holds up neither the
    // sender nor the other client's lines, either way.
    QCOMPARE(SendLine(b, "still served"), 0);
    std::string line;
    QVERIFY(reader->readLine(line));
    QCOMPARE(line, std::string("still served"));
    QVERIFY(reader->send("and heard\n"));
    QTRY_VERIFY_WITH_TIMEOUT(lines(&s.recv).contains(received(b, "and heard")), 10000);
    // Asked again at the end: had the queue drained meanwhile, the other client would not have
    // been served beside a stalled one.
    QVERIFY(net::QueuedBytes(a) > 0);
}

void TestTls::thirdPartyClients_data()
{
    QTest::addColumn<QString>("program");  // run as a child, not QProcess (see run)
    QTest::addColumn<QStringList>("arguments");  // %port and %cert stand for the listener's
    QTest::newRow("openssl s_client, the certificate pinned")
        << "openssl"
        << QStringList{"s_client", "-connect", "127.0.0.1:%port", "-quiet", "-verify_return_error", "-CAfile", "%cert",
                       "-verify_ip", "127.0.0.1"};
    QTest::newRow("ncat --ssl") << "ncat" << QStringList{"--ssl", "127.0.0.1", "%port"};
}

void TestTls::thirdPartyClients()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    TlsServer s;
    // The ports and the certificate's path are known only once the server runs, so the row's
    // placeholders are filled in here, in the test's own copy of the arguments.
    for (QString &a : arguments)
        a.replace("%port", QString::number(s.tlsPort)).replace("%cert", QString::fromStdString(s.credentials.certificate));
    ChildOptions fed;
    fed.input = true;
    // Held by pointer so that the test itself can end the tool further down, while the server is
    // still there to log it.
    auto tool = std::make_unique<Child>(program.toStdString(), listed(arguments), fed);
    QVERIFY(tool->started());
    QString said;
    QVERIFY(waitFor([&] { return !(said = lineStarting(s.status, "TLS on socket ")).isEmpty(); }));
    // The tool's local port is not known here, so the socket number is read from the log. In "TLS
    // on socket 12: ..." the fourth word is "12:", and without its colon it gives 12.
    const int n = said.section(' ', 3, 3).chopped(1).toInt();
    QCOMPARE(said, tlsLine(s.status, n));
    QVERIFY(tool->writeLine("from the tool"));
    QTRY_COMPARE_WITH_TIMEOUT(s.recv.lineCount(), 1, 10000);
    QCOMPARE(s.recv.lineText(0), received(n, "from the tool"));
    QCOMPARE(SendLine(n, "to the tool"), 0);
    QStringList out;
    // The output may come in pieces, so it is gathered over the polls. The server ends lines with
    // CR LF and the output is split at the LF, which leaves the "\r" to be matched.
    QVERIFY2(waitFor([&] { return (out += tool->newLines()).contains("to the tool\r"); }), qPrintable(out.join("|")));
    tool.reset();  // killed: the connection is cut
    QTRY_COMPARE_WITH_TIMEOUT(s.count(closedLine(n)), 1, 10000);
}

QTEST_MAIN(TestTls)
#include "tst_tls.moc"
