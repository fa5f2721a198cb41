// The socket routines on real loopback connections: the line format, the
// status lines, and what the window's thread may do to a connection.

#include "escapes.h"
#include "fixtures.h"
#include "linecutter.h"
#include "lineends.h"
#include "net.h"
#include "nettesting.h"
#include "suitemain.h"
#include "support/child.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace support;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// A client accepted and announced, as the listener and the client's own
// thread do it between them; -1 when accepting failed.
int acceptClient(int listenSocket, net::NameLookup lookup = net::NameLookup::bounded)
{
    net::Arrival arrival;
    const int s = AcceptClient(listenSocket, arrival);
    if (s != -1)
        net::AnnounceClient(s, arrival, lookup);
    return s;
}

// A listening socket made by MakeListenSocket on a port the system picks.
struct Listener {
    Listener() : socket(MakeListenSocket(0)), port(socket == -1 ? 0 : localPort(socket)) {}
    ~Listener()
    {
        if (socket != -1) {
            ::shutdown(socket, SHUT_RDWR);
            acceptClient(socket);  // fails, closes it and ends its use
        }
    }
    int socket;
    int port;
};

// A client of ours: connected, accepted by AcceptClient, closed at the end.
struct Accepted {
    explicit Accepted(const Listener &l, int receiveBuffer = 0)
        : client(connectClient(l.port, nullptr, AF_INET, receiveBuffer)), socket(acceptClient(l.socket))
    {
    }
    ~Accepted()
    {
        if (socket != -1)
            net::CloseConnection(socket);
    }
    Fd client;
    int socket;
};

// Whether this system has ::1 to connect to (some containers have IPv6
// switched off).
bool hasIPv6Loopback()
{
    Fd probe(::socket(AF_INET6, SOCK_STREAM, 0));
    sockaddr_storage a;
    const socklen_t length = socketAddress(AF_INET6, nullptr, 0, a);
    return probe.get() != -1 && ::bind(probe.get(), reinterpret_cast<sockaddr *>(&a), length) == 0;
}

// The name this system's hosts file or name service gives ::1, found the way
// the original server looked names up, or the address itself.
QString nameOfIPv6Loopback()
{
    const hostent *h = ::gethostbyaddr(&in6addr_loopback, sizeof in6addr_loopback, AF_INET6);
    return h ? QString::fromLocal8Bit(h->h_name) : QString("::1");
}

// MakeListenSocket acts as on a system without IPv6 while this lives.
struct WithoutIPv6 {
    WithoutIPv6() { net::SetIPv6ForTesting(false); }
    ~WithoutIPv6() { net::SetIPv6ForTesting(true); }
    WithoutIPv6(const WithoutIPv6 &) = delete;
    WithoutIPv6 &operator=(const WithoutIPv6 &) = delete;
};

// A listener of someone else's on every local address of `family` (IPv6
// only, for AF_INET6), at a port the system picks.
Fd otherListener(int family)
{
    Fd s(::socket(family, SOCK_STREAM, 0));
    const int on = 1;
    if (family == AF_INET6)
        ::setsockopt(s.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_storage a;
    const socklen_t length = socketAddress(family, nullptr, 0, a);
    if (family == AF_INET6)
        reinterpret_cast<sockaddr_in6 &>(a).sin6_addr = in6addr_any;
    else
        reinterpret_cast<sockaddr_in &>(a).sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s.get(), reinterpret_cast<sockaddr *>(&a), length) != 0 || ::listen(s.get(), 1) != 0)
        return Fd();
    return s;
}

}  // namespace

class TestNet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void receiveLine_data();
    void receiveLine();
    void receiveLineLeavesTheNextLineInTheSocket();
    void receiveLineFromBytesArrivingOneByOne();
    void readAheadAtTheBufferEdge_data();
    void readAheadAtTheBufferEdge();
    void lineEndsAtTheBufferEdge_data();
    void lineEndsAtTheBufferEdge();
    void readAheadBytesEndWithTheConnection();
    void receiveLinesHandsOverWhatOneReadBrings();
    void sendLine_data();
    void sendLine();
    void sendLineTooLong();
    void sendLineOnlyToLiveConnectionsOfOurs();
    void sendLineToAPeerThatHasGone();
    void sendLinesToSeveralClients_data();
    void sendLinesToSeveralClients();
    void queueBound();
    void queuedLinesEndWithTheirConnection();
    void listenPorts_data();
    void listenPorts();
    void portInUse();
    void portHeldByAnotherListener_data();
    void portHeldByAnotherListener();
    void acceptLines();
    void clientsOfBothFamiliesOnOneListener();
    void withoutIPv6();
    void unnamedPeerShownByItsAddress();
    void hostInTheAcceptLines_data();
    void hostInTheAcceptLines();
    void acceptFailure();
    void lastUseEndsEveryConnection();
    void endConnectionWakesTheBlockedReceive();
    void linesSentBeforeStartGoOutOnceItRuns();
};

void TestNet::initTestCase()
{
    net::Start();
}

void TestNet::receiveLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<QList<int>>("results");

    const QByteArray x999(999, 'x');
    const QByteArray x998(998, 'x');
    QTest::newRow("CR LF") << QByteArray("abc\r\n") << 1000 << QList<QByteArray>{"abc"} << QList<int>{5};
    QTest::newRow("LF alone") << QByteArray("abc\n") << 1000 << QList<QByteArray>{"abc"} << QList<int>{4};
    QTest::newRow("lone LF") << QByteArray("\n") << 1000 << QList<QByteArray>{""} << QList<int>{1};
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << 1000 << QList<QByteArray>{"\r"} << QList<int>{3};
    QTest::newRow("CR inside the line") << QByteArray("a\rb\n") << 1000 << QList<QByteArray>{"a\rb"} << QList<int>{4};
    QTest::newRow("two lines in one write") << QByteArray("one\ntwo\r\n") << 1000 << QList<QByteArray>{"one", "two"}
                                            << QList<int>{4, 5};
    QTest::newRow("999 bytes without LF, then the rest")
        << (x999 + "yz\n") << 1000 << QList<QByteArray>{x999, "yz"} << QList<int>{999, 3};
    QTest::newRow("998 bytes and LF fit") << (x998 + "\n") << 1000 << QList<QByteArray>{x998} << QList<int>{999};
    QTest::newRow("CR at the cut") << (x998 + "\r\n") << 1000 << QList<QByteArray>{x998 + "\r", ""}
                                   << QList<int>{999, 1};
    QTest::newRow("zero byte ends the text") << QByteArray("ab\0cd\n", 6) << 1000 << QList<QByteArray>{"ab"}
                                             << QList<int>{6};
    QTest::newRow("smallest buffer") << QByteArray("ab\n") << 2 << QList<QByteArray>{"a", "b", ""}
                                     << QList<int>{1, 1, 1};
    QTest::newRow("partial line then close") << QByteArray("abc") << 1000 << QList<QByteArray>{} << QList<int>{};
    QTest::newRow("line then partial line") << QByteArray("abc\nde") << 1000 << QList<QByteArray>{"abc"}
                                            << QList<int>{4};
}

void TestNet::receiveLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, size);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QList<int>, results);

    TcpPair pair = makeTcpPair();
    QVERIFY(sendAll(pair.client.get(), bytes.toStdString()));
    pair.client.reset();  // the peer closes after its bytes

    std::vector<char> buffer(size_t(size) + 16, '#');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QCOMPARE(ReceiveLine(pair.server.get(), buffer.data(), size), results[i]);
        QCOMPARE(QByteArray(buffer.data()), texts[i]);
    }
    // Whatever is left is not a whole line: the connection has ended.
    QCOMPARE(ReceiveLine(pair.server.get(), buffer.data(), size), -1);
}

void TestNet::receiveLineLeavesTheNextLineInTheSocket()
{
    TcpPair pair = makeTcpPair();
    QVERIFY(sendAll(pair.client.get(), "first\r\nsecond\nthird"));
    char buffer[1000];
    QCOMPARE(ReceiveLine(pair.server.get(), buffer, 1000), 7);
    QCOMPARE(QByteArray(buffer), QByteArray("first"));
    // A socket that is no connection of ours is never read ahead: the rest
    // is still in it for whoever reads next.
    QCOMPARE(receiveBytes(pair.server.get(), 12, 2000), std::string("second\nthird"));
}

void TestNet::receiveLineFromBytesArrivingOneByOne()
{
    TcpPair pair = makeTcpPair();
    const std::string stream = "ab\r\n\ncd\r\r\nlast";
    auto reader = std::async(std::launch::async, [fd = pair.server.get()] {
        QList<QByteArray> got;
        char buffer[16];
        while (ReceiveLine(fd, buffer, sizeof buffer) != -1)
            got.append(QByteArray(buffer));
        return got;
    });
    for (char c : stream)
        QVERIFY(sendAll(pair.client.get(), std::string(1, c)));
    pair.client.reset();
    QVERIFY(reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QCOMPARE(reader.get(), (QList<QByteArray>{"ab", "", "cd\r"}));  // "last" never ended
}

namespace {

// Lines of 'f' and LF, `bytes` in all, and their texts.
QByteArray fillerLines(int bytes, QList<QByteArray> &texts)
{
    QByteArray out;
    while (out.size() < bytes) {
        const qsizetype length = std::min<qsizetype>(100, bytes - out.size());
        const QByteArray text(length - 1, 'f');
        out += text + '\n';
        texts << text;
    }
    return out;
}

constexpr int edge = int(net::LineCutter::capacity);  // where a connection's first read ends

}  // namespace

// A connection of ours takes up to 64 KiB a read: whatever falls on the end
// of one read and the start of the next, the lines are those of the format.
void TestNet::readAheadAtTheBufferEdge_data()
{
    QTest::addColumn<QByteArray>("bytes");  // after them, the read's end
    QTest::addColumn<QByteArray>("after");  // the first bytes of the next read, and on
    QTest::addColumn<QList<QByteArray>>("texts");
    const QByteArray x999(999, 'x');
    const QByteArray x998(998, 'x');
    QTest::newRow("LF last of a read") << QByteArray("abc\n") << QByteArray("next\n")
                                       << QList<QByteArray>{"abc", "next"};
    QTest::newRow("LF first of the next") << QByteArray("abc") << QByteArray("\nnext\n")
                                          << QList<QByteArray>{"abc", "next"};
    QTest::newRow("CR last, LF first of the next") << QByteArray("abc\r") << QByteArray("\n")
                                                   << QList<QByteArray>{"abc"};
    QTest::newRow("CR CR, LF first of the next") << QByteArray("a\r\r") << QByteArray("\n") << QList<QByteArray>{"a\r"};
    QTest::newRow("999th byte last of a read") << x999 << QByteArray("yz\n") << QList<QByteArray>{x999, "yz"};
    QTest::newRow("999th byte first of the next") << x998 << QByteArray("xyz\n") << QList<QByteArray>{x999, "yz"};
    QTest::newRow("CR as 999th byte, LF first of the next")
        << (x998 + "\r") << QByteArray("\n") << QList<QByteArray>{x998 + "\r", ""};
    QTest::newRow("UTF-8 character cut by the edge")
        << QByteArray("ab\xE3\x81") << QByteArray("\x82\n") << QList<QByteArray>{"ab\xE3\x81\x82"};
    QTest::newRow("Shift-JIS character cut by the edge")
        << QByteArray("ab\x82") << QByteArray("\xA0\n") << QList<QByteArray>{"ab\x82\xA0"};
    QTest::newRow("partial line across the edge, then close") << QByteArray("part") << QByteArray("ial")
                                                              << QList<QByteArray>{};
}

void TestNet::readAheadAtTheBufferEdge()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, after);
    QFETCH(QList<QByteArray>, texts);
    Targets t;
    Listener l;
    Accepted a(l);
    QVERIFY(a.socket != -1);
    const int room = 1 << 20;  // the whole stream waits in the socket at once
    QCOMPARE(::setsockopt(a.socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);

    QList<QByteArray> expected;
    const QByteArray stream = fillerLines(edge - int(bytes.size()), expected) + bytes + after;
    expected += texts;
    QVERIFY(sendAll(a.client.get(), stream.toStdString()));
    a.client.reset();
    QVERIFY(waitFor([&] { return unread(a.socket) == stream.size(); }));

    QList<QByteArray> got;
    char buffer[1000];
    int first;
    QVERIFY((first = ReceiveLine(a.socket, buffer, sizeof buffer)) > 0);
    QCOMPARE(unread(a.socket), int(stream.size()) - edge);  // the first read ended at the edge
    got << QByteArray(buffer);
    while (ReceiveLine(a.socket, buffer, sizeof buffer) != -1)
        got << QByteArray(buffer);
    QCOMPARE(got, expected);
}

namespace {

// The line ends as the command line writes them.
net::LineEnds lineEndsOf(const QString &written)
{
    using At = net::LineEnds::At;
    if (written == "lf" || written == "cr" || written == "any")
        return {written == "lf" ? At::lf : written == "cr" ? At::cr : At::any, {}};
    return {At::delimiter, *text::Unescaped(written.toStdString())};
}

// Lines of 'f', each ended by `end`, `bytes` in all (at least 100), and
// their texts: every line 100 bytes or more, so that each holds its end.
QByteArray fillerLinesEndingWith(int bytes, const QByteArray &end, QList<QByteArray> &texts)
{
    QByteArray out;
    for (int length = 100 + bytes % 100; out.size() < bytes; length = 100) {
        const QByteArray text(length - end.size(), 'f');
        out += text + end;
        texts << text;
    }
    return out;
}

QList<int> kinds(std::initializer_list<LineEnd> ends)
{
    QList<int> out;
    for (LineEnd end : ends)
        out << int(end);
    return out;
}

struct Cut {
    QByteArray text;
    int end;
    int taken;
};

}  // namespace

// Every line-end choice where one read ends and the next begins, and at
// the 999-byte cut: the lines are those of the choice, whichever read
// brings an end, through ReceiveLines and ReceiveLine on a connection of
// ours, and ReceiveLine on a socket that is none (never read ahead).
void TestNet::lineEndsAtTheBufferEdge_data()
{
    QTest::addColumn<QString>("ends");
    QTest::addColumn<QByteArray>("bytes");  // after them, the read's end
    QTest::addColumn<QByteArray>("after");  // the next read, then the close
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<QList<int>>("kinds");  // LineEnd of each
    using E = LineEnd;
    const QByteArray x996(996, 'x'), x997(997, 'x'), x998(998, 'x'), x999(999, 'x');

    QTest::newRow("lf: CR last of a read, LF first of the next")
        << "lf" << QByteArray("abc\r") << QByteArray("\n") << QList<QByteArray>{"abc"} << kinds({E::crlf});
    QTest::newRow("lf: CR as 999th byte, LF first of the next")
        << "lf" << x998 + "\r" << QByteArray("\n") << QList<QByteArray>{x998 + "\r", ""} << kinds({E::cut, E::lf});

    QTest::newRow("cr: CR last of a read") << "cr" << QByteArray("abc\r") << QByteArray("def\r")
                                           << QList<QByteArray>{"abc", "def"} << kinds({E::cr, E::cr});
    QTest::newRow("cr: CR first of the next") << "cr" << QByteArray("abc") << QByteArray("\rdef\r")
                                              << QList<QByteArray>{"abc", "def"} << kinds({E::cr, E::cr});
    QTest::newRow("cr: LF is text") << "cr" << QByteArray("a\nb") << QByteArray("\r\n")
                                    << QList<QByteArray>{"a\nb"} << kinds({E::cr});  // "\n" never ended
    QTest::newRow("cr: CR as 999th byte") << "cr" << x998 + "\r" << QByteArray("y\r")
                                          << QList<QByteArray>{x998, "y"} << kinds({E::cr, E::cr});
    QTest::newRow("cr: 999 bytes, CR first of the next") << "cr" << x999 << QByteArray("\r")
                                                         << QList<QByteArray>{x999, ""} << kinds({E::cut, E::cr});

    QTest::newRow("any: CR last, LF first of the next, one end")
        << "any" << QByteArray("abc\r") << QByteArray("\ndef\n") << QList<QByteArray>{"abc", "def"}
        << kinds({E::cr, E::lf});
    QTest::newRow("any: CR LF in one read") << "any" << QByteArray("abc\r\n") << QByteArray("def\r")
                                            << QList<QByteArray>{"abc", "def"} << kinds({E::crlf, E::cr});
    QTest::newRow("any: CR last, CR first of the next")
        << "any" << QByteArray("a\r") << QByteArray("\rb\n") << QList<QByteArray>{"a", "", "b"}
        << kinds({E::cr, E::cr, E::lf});
    QTest::newRow("any: CR CR LF, LF CR") << "any" << QByteArray("a\r\r\nb\n\r") << QByteArray("c\n")
                                          << QList<QByteArray>{"a", "", "b", "", "c"}
                                          << kinds({E::cr, E::crlf, E::lf, E::cr, E::lf});
    QTest::newRow("any: CR as 999th byte, LF first of the next")
        << "any" << x998 + "\r" << QByteArray("\nz\n") << QList<QByteArray>{x998, "z"} << kinds({E::cr, E::lf});
    QTest::newRow("any: CR as 999th byte, LF as 1000th")
        << "any" << x998 + "\r\n" << QByteArray("z\n") << QList<QByteArray>{x998, "z"} << kinds({E::crlf, E::lf});
    QTest::newRow("any: 999 bytes, LF first of the next")
        << "any" << x999 << QByteArray("\n") << QList<QByteArray>{x999, ""} << kinds({E::cut, E::lf});

    QTest::newRow("';': last of a read") << "\\x3B" << QByteArray("abc;") << QByteArray("def;")
                                         << QList<QByteArray>{"abc", "def"} << kinds({E::delimiter, E::delimiter});
    QTest::newRow("';': first of the next") << ";" << QByteArray("abc") << QByteArray(";d\r\ne;")
                                            << QList<QByteArray>{"abc", "d\r\ne"}
                                            << kinds({E::delimiter, E::delimiter});
    QTest::newRow("NUL: first of the next") << "\\0" << QByteArray("a") << QByteArray("\0b\0", 3)
                                            << QList<QByteArray>{"a", "b"} << kinds({E::delimiter, E::delimiter});
    QTest::newRow("CR LF: split across the reads") << "\\r\\n" << QByteArray("a\rb\nc\r") << QByteArray("\nd\r\n")
                                                   << QList<QByteArray>{"a\rb\nc", "d"}
                                                   << kinds({E::delimiter, E::delimiter});
    QTest::newRow("'END': E, then ND") << "END" << QByteArray("abcE") << QByteArray("ND")
                                       << QList<QByteArray>{"abc"} << kinds({E::delimiter});
    QTest::newRow("'END': EN, then D") << "END" << QByteArray("abcEN") << QByteArray("DxEND")
                                       << QList<QByteArray>{"abc", "x"} << kinds({E::delimiter, E::delimiter});
    QTest::newRow("'EEND': overlapping itself") << "EEND" << QByteArray("xEEE") << QByteArray("ND")
                                                << QList<QByteArray>{"xE"} << kinds({E::delimiter});
    QTest::newRow("'END': ending at the 999th byte") << "END" << x996 + "END" << QByteArray("yEND")
                                                     << QList<QByteArray>{x996, "y"}
                                                     << kinds({E::delimiter, E::delimiter});
    QTest::newRow("'END': cut at the 999th byte") << "END" << x997 + "EN" << QByteArray("DEND")
                                                  << QList<QByteArray>{x997 + "EN", "D"}
                                                  << kinds({E::cut, E::delimiter});
    QTest::newRow("'END': partial, then close") << "END" << QByteArray("abc") << QByteArray("EN")
                                                << QList<QByteArray>{} << kinds({});
}

void TestNet::lineEndsAtTheBufferEdge()
{
    QFETCH(QString, ends);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, after);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QList<int>, kinds);
    const net::LineEnds rule = lineEndsOf(ends);
    net::SetLineEnds(rule);
    const auto restore = qScopeGuard([] { net::SetLineEnds({}); });
    const QByteArray fillerEnd = rule.at == net::LineEnds::At::delimiter ? QByteArray::fromStdString(rule.delimiter)
                                 : rule.at == net::LineEnds::At::cr     ? QByteArray("\r")
                                                                        : QByteArray("\n");
    const int fillerKind = int(rule.at == net::LineEnds::At::delimiter ? LineEnd::delimiter
                               : rule.at == net::LineEnds::At::cr     ? LineEnd::cr
                                                                      : LineEnd::lf);
    QList<QByteArray> expected;
    const QByteArray stream = fillerLinesEndingWith(edge - int(bytes.size()), fillerEnd, expected) + bytes + after;
    QList<int> expectedKinds(expected.size(), fillerKind);
    expected += texts;
    expectedKinds += kinds;

    const int room = 1 << 20;  // the whole stream waits in the socket at once
    Targets t;
    Listener l;
    {
        Accepted a(l);
        QCOMPARE(::setsockopt(a.socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
        QVERIFY(sendAll(a.client.get(), stream.toStdString()));
        a.client.reset();
        QVERIFY(waitFor([&] { return unread(a.socket) == stream.size(); }));
        std::vector<Cut> got;
        const auto take = [&](const net::CutLine &line) {
            got.push_back({QByteArray(line.text.data(), qsizetype(line.text.size())), int(line.end), line.taken});
        };
        QVERIFY(net::ReceiveLines(a.socket, take));
        QCOMPARE(unread(a.socket), int(stream.size()) - edge);  // the first read ended at the edge
        while (net::ReceiveLines(a.socket, take)) {
        }
        QList<QByteArray> gotTexts;
        QList<int> gotKinds;
        int taken = 0;
        for (const Cut &cut : got) {
            gotTexts << cut.text;
            gotKinds << cut.end;
            taken += cut.taken;
        }
        QCOMPARE(gotTexts, expected);
        QCOMPARE(gotKinds, expectedKinds);
        // What was taken is the stream but for a part of a line left at its end.
        QVERIFY(taken <= stream.size() && stream.size() - taken < 999);
    }
    const auto textsOf = [&](int socket) {
        QList<QByteArray> out;
        char buffer[1000];
        while (ReceiveLine(socket, buffer, sizeof buffer) != -1)
            out << QByteArray(buffer);
        return out;
    };
    {
        Accepted a(l);
        QCOMPARE(::setsockopt(a.socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
        QVERIFY(sendAll(a.client.get(), stream.toStdString()));
        a.client.reset();
        QVERIFY(waitFor([&] { return unread(a.socket) == stream.size(); }));
        QCOMPARE(textsOf(a.socket), expected);
    }
    TcpPair pair = makeTcpPair();
    QCOMPARE(::setsockopt(pair.server.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room), 0);
    QVERIFY(sendAll(pair.client.get(), stream.toStdString()));
    pair.client.reset();
    QCOMPARE(textsOf(pair.server.get()), expected);
}

// Bytes read ahead go with the connection: once it is ended, a receive
// gives -1 though whole lines are held, as with bytes left in the socket.
void TestNet::readAheadBytesEndWithTheConnection()
{
    Targets t;
    Listener l;
    Accepted a(l);
    QVERIFY(sendAll(a.client.get(), "one\ntwo\nthree\n"));
    QVERIFY(waitFor([&] { return unread(a.socket) == 14; }));
    char buffer[1000];
    QCOMPARE(ReceiveLine(a.socket, buffer, sizeof buffer), 4);
    QCOMPARE(QByteArray(buffer), QByteArray("one"));
    QCOMPARE(unread(a.socket), 0);  // the rest is held by the connection
    QVERIFY(net::EndConnection(a.socket));
    QCOMPARE(ReceiveLine(a.socket, buffer, sizeof buffer), -1);
    QVERIFY(!net::ReceiveLines(a.socket, [](const net::CutLine &) { QFAIL("a line after the end"); }));
}

// ReceiveLines: every whole line one read brings, in order, each with the
// time of that read; what ReceiveLine left held comes first; the partial
// line waits for the read that ends it.
void TestNet::receiveLinesHandsOverWhatOneReadBrings()
{
    Targets t;
    Listener l;
    Accepted a(l);
    struct Got {
        QByteArray text;
        int taken;
        std::int64_t arrivalMs;
    };
    std::vector<Got> got;
    const auto take = [&](const net::CutLine &line) {
        got.push_back({QByteArray(line.text.data(), qsizetype(line.text.size())), line.taken, line.arrivalMs});
    };
    const auto nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };

    QVERIFY(sendAll(a.client.get(), "held\r\none\ntwo\r\nthr"));
    QVERIFY(waitFor([&] { return unread(a.socket) == 18; }));
    char buffer[1000];
    const std::int64_t before = nowMs();
    QCOMPARE(ReceiveLine(a.socket, buffer, sizeof buffer), 6);
    const std::int64_t after = nowMs();
    QVERIFY(net::ReceiveLines(a.socket, take));
    QCOMPARE(got.size(), size_t(2));
    QCOMPARE(got[0].text, QByteArray("one"));
    QCOMPARE(got[0].taken, 4);
    QCOMPARE(got[1].text, QByteArray("two"));
    QCOMPARE(got[1].taken, 5);
    QVERIFY(got[0].arrivalMs >= before && got[0].arrivalMs <= after);
    QCOMPARE(got[1].arrivalMs, got[0].arrivalMs);

    got.clear();
    QVERIFY(sendAll(a.client.get(), "ee\n"));
    const std::int64_t second = nowMs();
    QVERIFY(net::ReceiveLines(a.socket, take));
    QCOMPARE(got.size(), size_t(1));
    QCOMPARE(got[0].text, QByteArray("three"));
    QVERIFY(got[0].arrivalMs >= second && got[0].arrivalMs <= nowMs());

    a.client.reset();
    QVERIFY(!net::ReceiveLines(a.socket, take));
    QCOMPARE(got.size(), size_t(1));
}

void TestNet::sendLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << QByteArray("hello");
    QTest::newRow("9998 bytes") << QByteArray(9998, 's');
    QTest::newRow("Japanese") << QByteArray("\xE9\x80\x81\xE4\xBF\xA1");
}

void TestNet::sendLine()
{
    QFETCH(QByteArray, text);
    Targets t;
    Listener l;
    Accepted a(l);
    QVERIFY(a.socket != -1);
    const int before = t.status.lineCount();
    QCOMPARE(SendLine(a.socket, text.constData()), 0);
    const std::string expected = text.toStdString() + "\r\n";
    QCOMPARE(receiveBytes(a.client.get(), expected.size(), 2000), expected);
    QVERIFY(nothingWaiting(a.client.get()));
    QCOMPARE(t.status.lineCount(), before);  // SendLine itself logs nothing
}

void TestNet::sendLineTooLong()
{
    Targets t;
    Listener l;
    Accepted a(l);
    const QByteArray text(9999, 'l');
    QCOMPARE(SendLine(a.socket, text.constData()), -1);
    QCOMPARE(lines(&t.status).last(), QString("string is too long"));
    QCOMPARE(SendLine(a.socket, "next"), 0);
    QCOMPARE(receiveBytes(a.client.get(), 7, 2000), std::string("next\r\n"));  // nothing came before it
}

void TestNet::sendLineOnlyToLiveConnectionsOfOurs()
{
    Targets t;
    Listener l;
    TcpPair stranger = makeTcpPair();  // a descriptor of the process that is no connection of ours
    QVERIFY(!net::IsConnection(stranger.server.get()));
    QCOMPARE(SendLine(stranger.server.get(), "nope"), 0);
    QCOMPARE(SendLine(l.socket, "nope"), 0);
    QCOMPARE(SendLine(-1, "nope"), 0);
    QVERIFY(!net::EndConnection(stranger.server.get()));
    QVERIFY(!net::EndConnection(l.socket));
    QVERIFY(nothingWaiting(stranger.client.get()));
    // The stranger is untouched: it still carries bytes both ways.
    QVERIFY(sendAll(stranger.server.get(), "ok\n"));
    QCOMPARE(receiveBytes(stranger.client.get(), 3, 2000), std::string("ok\n"));
}

void TestNet::sendLineToAPeerThatHasGone()
{
    Targets t;
    Listener l;
    Accepted a(l);
    a.client.reset();
    // The first send may still be taken; later ones meet a reset peer. None
    // may end the process (SIGPIPE) or report anything.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(SendLine(a.socket, "anyone there?"), 0);
    QCOMPARE(lines(&t.status).last(), QString("comm socket no=%1").arg(a.socket));
}

// The receive buffer of a client that never reads.
constexpr int sleeperBuffer = 4096;

// Sends a client that never reads more lines than its socket can hold, so
// that some wait in its queue. Returns what it was sent; `next` is the
// number of its next line.
std::string overfill(int socket, int &next)
{
    std::string sent;
    for (const int end = next + int((sendBufferMax() + (4 << 20)) / 10000); next < end; ++next) {
        const std::string text = numberedLine(next, 9998);
        SendLine(socket, text.c_str());
        sent += text + "\r\n";
    }
    return sent;
}

void TestNet::sendLinesToSeveralClients_data()
{
    QTest::addColumn<bool>("withSleeper");  // one more client, sent as much, never reads
    QTest::newRow("all read") << false;
    QTest::newRow("one never reads") << true;
}

// Lines to several clients, one to each in turn, of sizes that vary: each
// client gets its own, whole and in order, whatever another one does.
void TestNet::sendLinesToSeveralClients()
{
    QFETCH(bool, withSleeper);
    Targets t;
    Listener l;
    std::vector<std::unique_ptr<Accepted>> clients;
    for (int c = 0; c < 3; ++c)
        clients.push_back(std::make_unique<Accepted>(l));
    if (withSleeper)
        clients.push_back(std::make_unique<Accepted>(l, sleeperBuffer));
    constexpr int rounds = 400;
    std::vector<std::string> expected(clients.size());
    int first = 0;
    if (withSleeper)
        expected[3] = overfill(clients[3]->socket, first);
    for (int k = first; k < first + rounds; ++k)
        for (size_t c = 0; c < clients.size(); ++c) {
            const std::string text = numberedLine(k, 5 + size_t(k * 37 + int(c) * 1000) % 9000);
            QCOMPARE(SendLine(clients[c]->socket, text.c_str()), 0);
            expected[c] += text + "\r\n";
        }
    for (size_t c = 0; c < 3; ++c)
        QVERIFY(receiveBytes(clients[c]->client.get(), expected[c].size(), 20000) == expected[c]);
    if (withSleeper) {
        QVERIFY(net::QueuedBytes(clients[3]->socket) > 0);  // it was holding lines all along
        QVERIFY(receiveBytes(clients[3]->client.get(), expected[3].size(), 20000) == expected[3]);
    }
    QCOMPARE(lines(&t.status).size(), 2 + 3 * qsizetype(clients.size()));  // nothing about sending
}

// A client that never reads: lines are queued until 16 MiB wait beyond what
// its socket holds; a line that does not fit is not queued, and the status
// log says so. When the client reads at last, it gets every line that was
// queued, whole and in order.
void TestNet::queueBound()
{
    Targets t;
    Listener l;
    Accepted a(l, sleeperBuffer);
    const size_t size = 9998;
    const size_t limit = size_t(16) << 20;
    const QString full = QString("send buffer of socket %1 is full").arg(a.socket);
    std::string expected;
    size_t beforeRefusal = 0;  // bytes queued before the first line was refused
    int refused = 0;
    for (int k = 0; refused < 3 && k < 10000; ++k) {
        const qsizetype before = lines(&t.status).size();
        QCOMPARE(SendLine(a.socket, numberedLine(k, size).c_str()), 0);
        QVERIFY(net::QueuedBytes(a.socket) <= limit);
        const QStringList now = lines(&t.status);
        if (now.size() == before) {
            expected += numberedLine(k, size) + "\r\n";
            continue;
        }
        QCOMPARE(now.size(), before + 1);
        QCOMPARE(now.last(), full);
        if (refused++ == 0)
            beforeRefusal = expected.size();
    }
    QCOMPARE(refused, 3);
    // The socket took some; at most 16 MiB more waited, and a line would not fit.
    QVERIFY(beforeRefusal + size + 2 > limit);
    QVERIFY(beforeRefusal <= limit + size_t(sendBufferMax()) + (1 << 20));
    QVERIFY(receiveBytes(a.client.get(), expected.size(), 30000) == expected);
    QCOMPARE(net::QueuedBytes(a.socket), size_t(0));
    QVERIFY(nothingWaiting(a.client.get()));  // the socket had taken all: the refused lines never came
}

// A client that never reads is disconnected while lines wait for it. Its
// lines are dropped at once, its number is given to the next client, and
// that one gets none of them.
void TestNet::queuedLinesEndWithTheirConnection()
{
    Targets t;
    Listener l;
    Accepted a(l, sleeperBuffer);
    int first = 0;
    const std::string stream = overfill(a.socket, first);
    QVERIFY(net::QueuedBytes(a.socket) > 0);

    // The next client's socket is made now, and every free number below the
    // old connection's is filled: accepted, it gets the old number.
    Fd newer(::socket(AF_INET, SOCK_STREAM, 0));
    Fd devnull(::open("/dev/null", O_RDONLY));
    std::vector<Fd> filler;
    for (int fd = 0; fd < a.socket; ++fd)
        if (!isOpen(fd) && ::dup2(devnull.get(), fd) == fd)
            filler.emplace_back(fd);

    QVERIFY(net::EndConnection(a.socket));
    QCOMPARE(net::QueuedBytes(a.socket), size_t(0));
    const std::string got = receiveBytes(a.client.get(), stream.size(), 20000);
    QVERIFY(got.size() < stream.size());
    QVERIFY(stream.compare(0, got.size(), got) == 0);  // what had reached the socket, then the end
    QVERIFY(peerEnded(a.client.get()));
    const int old = a.socket;
    net::CloseConnection(old);
    a.socket = -1;
    QVERIFY(waitFor([old] { return !isOpen(old); }));  // the sender lets go of it too

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(l.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(newer.get(), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const int m = acceptClient(l.socket);
    QCOMPARE(m, old);
    filler.clear();
    QCOMPARE(SendLine(m, "fresh"), 0);
    QCOMPARE(receiveBytes(newer.get(), 7), std::string("fresh\r\n"));
    QVERIFY(waitFor([m] { return net::QueuedBytes(m) == 0; }));
    QVERIFY(nothingWaiting(newer.get()));
    net::CloseConnection(m);
}

void TestNet::listenPorts_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("listensOn");
    QTest::newRow("70000 is 4464") << 70000 << 4464;
    QTest::newRow("-1 is 65535") << -1 << 65535;
}

void TestNet::listenPorts()
{
    QFETCH(int, port);
    QFETCH(int, listensOn);
    Targets t;
    const int uses = net::OpenUses();
    const int s = MakeListenSocket(port);
    QVERIFY2(s != -1, "the port may be taken on this machine");
    QCOMPARE(localPort(s), listensOn);
    // The port as it is listened on, in a line of its own.
    QCOMPARE(lines(&t.status), (QStringList{QString("listen socket %1 is made.").arg(s),
                                            QString("listen socket %1 listens on port %2").arg(s).arg(listensOn)}));
    QCOMPARE(net::OpenUses(), uses + 1);
    ::shutdown(s, SHUT_RDWR);
    QCOMPARE(acceptClient(s), -1);
    QCOMPARE(net::OpenUses(), uses);
}

void TestNet::portInUse()
{
    Targets t;
    Listener first;
    QVERIFY(first.socket != -1);
    QVERIFY(first.port != 0);  // port 0: the system picked one
    QCOMPARE(lines(&t.status), (QStringList{QString("listen socket %1 is made.").arg(first.socket),
                                            QString("listen socket %1 listens on port %2").arg(first.socket).arg(first.port)}));
    const int uses = net::OpenUses();
    QCOMPARE(MakeListenSocket(first.port), -1);
    QCOMPARE(lines(&t.status).last(), QString("bind error"));
    QCOMPARE(net::OpenUses(), uses);
    // The first one still takes clients.
    Accepted a(first);
    QVERIFY(a.socket != -1);
}

void TestNet::portHeldByAnotherListener_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<bool>("ipv6");
    QTest::newRow("IPv4 listener") << int(AF_INET) << true;
    QTest::newRow("IPv6-only listener") << int(AF_INET6) << true;
    QTest::newRow("IPv4 listener, system without IPv6") << int(AF_INET) << false;
}

void TestNet::portHeldByAnotherListener()
{
    QFETCH(int, family);
    QFETCH(bool, ipv6);
    Targets t;
    Fd other = otherListener(family);
    if (other.get() == -1 && family == AF_INET6)
        QSKIP("this system has no IPv6");
    QVERIFY(other.get() != -1);
    std::optional<WithoutIPv6> without;
    if (!ipv6)
        without.emplace();
    const int uses = net::OpenUses();
    QCOMPARE(MakeListenSocket(localPort(other.get())), -1);
    QCOMPARE(lines(&t.status), QStringList{"bind error"});
    QCOMPARE(net::OpenUses(), uses);
}

void TestNet::acceptLines()
{
    Targets t;
    Listener l;
    Fd client = connectClient(l.port);
    const QTime before = QTime::currentTime();
    const int s = acceptClient(l.socket);
    const QTime after = QTime::currentTime();
    QVERIFY(s != -1);
    QVERIFY(net::IsConnection(s));
    const QStringList all = lines(&t.status);
    QCOMPARE(all.size(), 5);
    static const QRegularExpression banner("^============= (\\d\\d:\\d\\d:\\d\\d) ============$");
    const auto m = banner.match(all[2]);
    QVERIFY2(m.hasMatch(), qPrintable(all[2]));
    const QTime shown = QTime::fromString(m.captured(1), "hh:mm:ss");
    QVERIFY(shown >= before.addMSecs(-before.msec()) && shown <= after);
    QCOMPARE(all[3], QString("connection is established from client=localhost port=%1").arg(localPort(client.get())));
    QCOMPARE(all[4], QString("comm socket no=%1").arg(s));
    net::CloseConnection(s);
    QVERIFY(seesEnd(client.get()));
}

void TestNet::clientsOfBothFamiliesOnOneListener()
{
    if (!hasIPv6Loopback())
        QSKIP("this system has no ::1");
    Targets t;
    Listener l;
    QCOMPARE(familyOf(l.socket), AF_INET6);
    const struct {
        int family;
        QString host;
    } clients[] = {{AF_INET6, nameOfIPv6Loopback()}, {AF_INET, "localhost"}};
    for (const auto &c : clients) {
        Fd client = connectClient(l.port, nullptr, c.family);
        QVERIFY(client.get() != -1);
        const int s = acceptClient(l.socket);
        QVERIFY(s != -1);
        const QStringList last = lines(&t.status).last(2);
        QCOMPARE(last, (QStringList{QString("connection is established from client=%1 port=%2")
                                        .arg(c.host)
                                        .arg(localPort(client.get())),
                                    QString("comm socket no=%1").arg(s)}));
        QCOMPARE(SendLine(s, "hello"), 0);
        QCOMPARE(receiveBytes(client.get(), 7, 2000), std::string("hello\r\n"));
        net::CloseConnection(s);
    }
}

void TestNet::withoutIPv6()
{
    Targets t;
    WithoutIPv6 without;
    Listener l;
    QVERIFY(l.socket != -1);
    QCOMPARE(familyOf(l.socket), AF_INET);
    QCOMPARE(lines(&t.status), (QStringList{QString("listen socket %1 is made.").arg(l.socket),
                                            QString("listen socket %1 listens on port %2").arg(l.socket).arg(l.port)}));
    if (hasIPv6Loopback())
        QCOMPARE(connectClient(l.port, nullptr, AF_INET6).get(), -1);
    Fd client = connectClient(l.port);
    const int s = acceptClient(l.socket);
    QVERIFY(s != -1);
    QCOMPARE(lines(&t.status).last(2),
             (QStringList{QString("connection is established from client=localhost port=%1").arg(localPort(client.get())),
                          QString("comm socket no=%1").arg(s)}));
    net::CloseConnection(s);
}

void TestNet::unnamedPeerShownByItsAddress()
{
    Targets t;
    Listener l;
    Fd client = connectClient(l.port, "127.1.2.3");  // an address with no name
    QVERIFY(client.get() != -1);
    Accepted a{l};
    Q_UNUSED(a);
    const QStringList all = lines(&t.status);
    QVERIFY(all.contains(QString("connection is established from client=127.1.2.3 port=%1").arg(localPort(client.get()))));
}

// The host in the accept lines, with a name service of the test's own: the
// name if it comes within the bound (2 s), else the address.
void TestNet::hostInTheAcceptLines_data()
{
    QTest::addColumn<QString>("name");  // the service's answer for 127.1.2.3; "": it has none
    QTest::addColumn<int>("answerMs");  // how long it takes to answer
    QTest::addColumn<bool>("lookUp");
    QTest::addColumn<QString>("shown");
    QTest::newRow("named at once") << "device-7.lan" << 0 << true << "device-7.lan";
    QTest::newRow("named within the bound") << "device-7.lan" << 1000 << true << "device-7.lan";
    QTest::newRow("no name") << "" << 0 << true << "127.1.2.3";
    QTest::newRow("name too late") << "device-7.lan" << 3000 << true << "127.1.2.3";
    QTest::newRow("no lookup asked for") << "device-7.lan" << 0 << false << "127.1.2.3";
}

void TestNet::hostInTheAcceptLines()
{
    QFETCH(QString, name);
    QFETCH(int, answerMs);
    QFETCH(bool, lookUp);
    QFETCH(QString, shown);
    const auto asked = std::make_shared<std::atomic<int>>(0);
    net::SetNameLookupForTesting([asked, answerMs, name = name.toStdString()](const std::string &address) {
        ++*asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(answerMs));  // the service's own pace
        return address == "127.1.2.3" ? name : std::string();
    });
    const auto restore = qScopeGuard([] { net::SetNameLookupForTesting({}); });
    Targets t;
    Listener l;
    Fd client = connectClient(l.port, "127.1.2.3");
    QVERIFY(client.get() != -1);
    const int s = acceptClient(l.socket, lookUp ? net::NameLookup::bounded : net::NameLookup::none);
    QVERIFY(s != -1);
    QCOMPARE(lines(&t.status).last(2),
             (QStringList{QString("connection is established from client=%1 port=%2").arg(shown).arg(localPort(client.get())),
                          QString("comm socket no=%1").arg(s)}));
    QCOMPARE(asked->load(), int(lookUp));
    net::CloseConnection(s);
}

void TestNet::acceptFailure()
{
    Targets t;
    const int uses = net::OpenUses();
    const int s = MakeListenSocket(0);
    QVERIFY(s != -1);
    ::shutdown(s, SHUT_RDWR);
    QCOMPARE(acceptClient(s), -1);
    QCOMPARE(lines(&t.status).last(), QString("accept error"));
    QVERIFY(!isOpen(s));  // closed by the routine
    QCOMPARE(net::OpenUses(), uses);
}

void TestNet::lastUseEndsEveryConnection()
{
    Targets t;
    QCOMPARE(net::OpenUses(), 0);
    const int s = MakeListenSocket(0);
    Fd client = connectClient(localPort(s));
    const int c = acceptClient(s);
    QVERIFY(c != -1);
    auto reader = std::async(std::launch::async, [c] {
        char buffer[16];
        return ReceiveLine(c, buffer, sizeof buffer);
    });
    ::shutdown(s, SHUT_RDWR);
    QCOMPARE(acceptClient(s), -1);  // the last use ends here
    QVERIFY(reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
    QCOMPARE(reader.get(), -1);
    QVERIFY(net::IsConnection(c));  // its own thread still closes it
    net::CloseConnection(c);
    QVERIFY(seesEnd(client.get()));
}

void TestNet::endConnectionWakesTheBlockedReceive()
{
    Targets t;
    Listener l;
    Accepted a(l);
    auto reader = std::async(std::launch::async, [s = a.socket] {
        char buffer[16];
        return ReceiveLine(s, buffer, sizeof buffer);
    });
    QVERIFY(net::EndConnection(a.socket));
    QVERIFY(reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
    QCOMPARE(reader.get(), -1);
    QVERIFY(seesEnd(a.client.get()));

    // Ended, but the number stays ours until its own thread lets go: a client
    // accepted now cannot be given it.
    QVERIFY(isOpen(a.socket));
    Accepted next(l);
    QVERIFY(next.socket != a.socket);
    QCOMPARE(SendLine(a.socket, "to the ended one"), 0);
    net::CloseConnection(a.socket);
    QVERIFY(!isOpen(a.socket));
    QVERIFY(!net::IsConnection(a.socket));
    a.socket = -1;

    QCOMPARE(SendLine(next.socket, "still here"), 0);
    QCOMPARE(receiveBytes(next.client.get(), 12, 2000), std::string("still here\r\n"));
}

namespace {

const char beforeStartChild[] = "--before-start-child";

// Run as a child, where nothing has started the socket layer: a client is
// accepted and sent a line, then net::Start runs. Prints the bytes queued
// before it and what the client received after it.
int runBeforeStart(int argc, char **argv)
{
    QApplication app(argc, argv);
    Targets t;
    Listener l;
    Accepted a(l);
    if (a.socket == -1)
        return 2;
    SendLine(a.socket, "early");
    std::printf("queued %zu\n", net::QueuedBytes(a.socket));
    net::Start();
    std::printf("received %s\n", receiveBytes(a.client.get(), 7, 5000).c_str());
    return 0;
}

}  // namespace

// Before net::Start nothing writes to the clients, but nothing is lost: the
// line waits in its queue and goes out as soon as the sender runs.
void TestNet::linesSentBeforeStartGoOutOnceItRuns()
{
    Child child = Child::inRole(beforeStartChild);
    QVERIFY(child.waitForEnd(20000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.output(), QByteArray("queued 7\nreceived early\r\n\n"));
}

const ChildRole roles[] = {{beforeStartChild, 0, runBeforeStart}};

int main(int argc, char **argv)
{
    return RunSuite<TestNet>(argc, argv, roles);
}
#include "tst_net.moc"
