// Connections the operator can tell apart, with real clients on 127.0.0.1:
// each one's counts after a flood, exact, in the socket layer's snapshot and
// in the Connections window; why each one closed, said once; a listening
// socket stopped; the window's double click and menu acting on the main
// window.

#include "connections.h"
#include "connectionsmodel.h"
#include "connectionswindow.h"
#include "formwindow.h"
#include "net.h"
#include "nettesting.h"
#include "replies.h"
#include "server.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QtTest>

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

using namespace support;
using net::ConnectionState;

Q_DECLARE_METATYPE(net::ConnectionState)

namespace net {

// A state in a failed comparison, as the table shows it.
char *toString(ConnectionState state)
{
    return qstrdup(StateText(state, 0).c_str());
}

}  // namespace net

namespace {

// The snapshot's entry of connection `id`, live or closed.
std::optional<net::ConnectionInfo> infoOf(std::uint64_t id)
{
    for (const net::ConnectionInfo &c : net::Connections())
        if (c.id == id)
            return c;
    return std::nullopt;
}

// What one client sends, and what the server makes of it: lines of sizes
// that vary, ended by LF or CR LF, an empty one, and one of 2,500 bytes that
// comes as three pieces (999, 999 and 502 bytes).
struct Flood {
    std::string bytes;
    std::vector<std::string> texts;  // as received, a piece each
};

Flood floodOf(int client, int lines)
{
    Flood f;
    for (int k = 0; k < lines; ++k) {
        const std::string text = numberedLine(k, 5 + size_t(k * 37 + client * 11) % 300);
        f.bytes += text + (k % 3 == 0 ? "\r\n" : "\n");
        f.texts.push_back(text);
    }
    f.bytes += "\n";
    f.texts.emplace_back();
    const std::string longLine(2500, char('a' + client));
    f.bytes += longLine + "\n";
    f.texts.push_back(longLine.substr(0, 999));
    f.texts.push_back(longLine.substr(999, 999));
    f.texts.push_back(longLine.substr(1998));
    return f;
}

// Bytes out for lines: each text with CR LF.
std::uint64_t bytesOf(const std::vector<std::string> &texts)
{
    std::uint64_t n = 0;
    for (const std::string &t : texts)
        n += t.size() + 2;
    return n;
}

// Every line a client sends is echoed while it lives.
struct Echoing {
    Echoing()
    {
        replies::Rule echo;
        echo.kind = replies::Kind::echo;
        replies::Apply({echo});
    }
    ~Echoing() { replies::Apply({}); }
};

// Client `c` of a flood: its connection, what it sent, and the lines the
// operator typed to it.
struct Flooder {
    Fd fd;
    int number = -1;
    std::uint64_t id = 0;
    Flood flood;
    std::vector<std::string> typed;
    std::uint64_t linesOut() const { return flood.texts.size() + typed.size(); }
    std::uint64_t bytesOut() const { return bytesOf(flood.texts) + bytesOf(typed); }
};

// Each of `flooders` sends its flood and is sent five lines; once the
// received log holds every line, each takes in all it is sent (its flood
// echoed and the five).
void flood(std::vector<Flooder> &flooders, LogView &recv)
{
    qsizetype lines = 0;
    for (Flooder &f : flooders) {
        QVERIFY(sendAll(f.fd.get(), f.flood.bytes));
        lines += qsizetype(f.flood.texts.size());
    }
    for (Flooder &f : flooders)
        for (int k = 0; k < 5; ++k) {
            f.typed.push_back("typed " + std::to_string(k));
            QCOMPARE(SendLine(f.number, f.typed.back().c_str()), 0);
        }
    // Once a line is shown its echo has been queued; the display served
    // meanwhile, which the connections wait for.
    WAIT_COMPARE(recv.lineCount(), lines, 20000);
    for (Flooder &f : flooders)
        QCOMPARE(receiveBytes(f.fd.get(), f.bytesOut(), 20000).size(), size_t(f.bytesOut()));
}

// Triggers the entry `text` of the menu that has just popped up; false
// when there is none, or no such entry that is enabled.
bool choosePopupEntry(const QString &text)
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction *chosen = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == text && action->isEnabled())
            chosen = action;
    menu->close();
    if (chosen)
        chosen->trigger();
    return chosen != nullptr;
}

// The row of connection `id` in the window's table as shown (sorted), once
// the window has taken it in; -1 if it never does.
int shownRow(ConnectionsWindow &window, std::uint64_t id)
{
    int row = -1;
    waitFor([&] { return window.model()->rowOf(id) != -1; }, 5000);
    if (window.model()->rowOf(id) != -1)
        row = window.sorted()->mapFromSource(window.model()->index(window.model()->rowOf(id), 0)).row();
    return row;
}

// The main window with a listener on a free port and its Connections
// window open, as View → Connections opens it.
struct WatchedForm : ShownForm {
    WatchedForm() : ShownForm(true)
    {
        form.Edit1->setText("0");
        form.Button1->click();
        // The status log names the port, whatever the field held.
        port = QStringView(lines(form.Memo3).value(lines(form.Memo3).size() - 1)).split(u' ').last().toInt();
        form.menus.connections->trigger();
        window = form.findChild<ConnectionsWindow *>();
        if (window)
            QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    int port = 0;
    ConnectionsWindow *window = nullptr;
};

ConnectionActions noActions()
{
    return {[](int) {}, [](int) {}, [](int, std::uint64_t) {}, [](int) {}};
}

}  // namespace

class TestConnections : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void countsAfterAFlood();
    void closedAndWhy_data();
    void closedAndWhy();
    void halfClosedWhileLinesWaitForIt();
    void stoppedListenerRefusesNewClients();
    void lastListenerStoppedEndsEveryConnection();
    void tableCountsAfterAFlood();
    void doubleClickChoosesTheSocket();
    void menuActsOnTheMainWindow_data();
    void menuActsOnTheMainWindow();
    void stopButtonStopsTheChosenListener();
    void rateAndLastMinute_data();
    void rateAndLastMinute();
};

void TestConnections::initTestCase()
{
    net::Start();
}

void TestConnections::countsAfterAFlood()
{
    Server s;
    Echoing echo;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    std::vector<Flooder> flooders(3);
    for (int c = 0; c < 3; ++c) {
        Flooder &f = flooders[size_t(c)];
        f.fd = connectClient(s.port);
        f.number = acceptedSocket(s.status, localPort(f.fd.get()));
        QVERIFY(f.number != -1);
        f.id = net::ConnectionId(f.number);
        f.flood = floodOf(c, 200 + 150 * c);
    }
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    flood(flooders, s.recv);
    if (QTest::currentTestFailed())
        return;

    for (const Flooder &f : flooders) {
        // What its socket has taken leaves the queue once the send returns.
        QVERIFY(waitFor([&] { return infoOf(f.id) && infoOf(f.id)->queued == 0; }, 5000));
        const net::ConnectionInfo c = *infoOf(f.id);
        QCOMPARE(c.socket, f.number);
        QCOMPARE(c.address, std::string("127.0.0.1"));
        QCOMPARE(int(c.peerPort), localPort(f.fd.get()));
        QCOMPARE(c.name, std::string("localhost"));
        QCOMPARE(int(c.listenPort), s.port);
        QVERIFY(c.sinceMs >= before - 1000 && c.sinceMs <= after);
        QCOMPARE(c.closedMs, std::int64_t(0));
        QCOMPARE(c.linesIn, std::uint64_t(f.flood.texts.size()));
        QCOMPARE(c.bytesIn, std::uint64_t(f.flood.bytes.size()));
        QCOMPARE(c.linesOut, f.linesOut());
        QCOMPARE(c.bytesOut, f.bytesOut());
        QCOMPARE(c.state, ConnectionState::open);
    }
    for (const net::ListenerInfo &l : net::Listeners())
        if (l.socket == s.listenSocket)
            QCOMPARE(l.taken, std::uint64_t(3));

    // Closed, each keeps its counts, and how it ended.
    for (Flooder &f : flooders)
        f.fd.reset();
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    for (const Flooder &f : flooders) {
        // Released just after its entry has gone.
        QVERIFY(waitFor([&] { return infoOf(f.id)->closedMs != 0; }));
        const net::ConnectionInfo c = *infoOf(f.id);
        QVERIFY(c.closedMs >= c.sinceMs);
        QCOMPARE(c.linesIn, std::uint64_t(f.flood.texts.size()));
        QCOMPARE(c.bytesOut, f.bytesOut());
        QCOMPARE(c.state, ConnectionState::peerClosed);
    }
}

enum class Closing { peer, byOperator, reset, error };
Q_DECLARE_METATYPE(Closing)

void TestConnections::closedAndWhy_data()
{
    QTest::addColumn<Closing>("closing");
    QTest::addColumn<ConnectionState>("state");
    QTest::addColumn<QString>("why");  // the line after the closed one, %1 the socket; "" for none
    QTest::newRow("peer closes") << Closing::peer << ConnectionState::peerClosed << QString();
    QTest::newRow("operator") << Closing::byOperator << ConnectionState::disconnected
                              << QString("socket %1 was disconnected by the operator");
    QTest::newRow("reset, SO_LINGER 0") << Closing::reset << ConnectionState::reset
                                        << QString("socket %1 was reset by the peer");
    QTest::newRow("error, a receive timed out")
        << Closing::error << ConnectionState::failed
        << QString("socket %1 failed: ") + QString::fromLocal8Bit(std::strerror(EAGAIN));
}

void TestConnections::closedAndWhy()
{
    QFETCH(Closing, closing);
    QFETCH(ConnectionState, state);
    QFETCH(QString, why);
    Server s;
    Fd client = connectClient(s.port);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    QVERIFY(n != -1);
    const std::uint64_t id = net::ConnectionId(n);
    switch (closing) {
    case Closing::peer:
        client.reset();
        break;
    case Closing::byOperator:
        QVERIFY(net::Disconnect(n, id));
        break;
    case Closing::reset:
        resetClose(client);
        break;
    case Closing::error: {
        // The server's own socket, in this process: its next receive gives
        // up after a tenth of a second.
        const timeval tenth{0, 100000};
        QCOMPARE(::setsockopt(n, SOL_SOCKET, SO_RCVTIMEO, &tenth, sizeof tenth), 0);
        QVERIFY(sendAll(client.get(), "wakes its thread\n"));  // which took its receive before the timeout was set
        break;
    }
    }
    const QString closed = closedLine(n);
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    const QStringList all = lines(&s.status);
    QCOMPARE(all.count(closed), 1);
    const qsizetype at = all.indexOf(closed);
    if (why.isEmpty()) {
        for (const QString &line : all)
            QVERIFY2(!line.startsWith(QString("socket %1 ").arg(n)), qPrintable(line));
    } else {
        QCOMPARE(all.value(at + 1), why.arg(n));
        QCOMPARE(all.count(why.arg(n)), 1);
    }
    // Released (and so closed in the table) just after its entry has gone.
    std::optional<net::ConnectionInfo> c;
    QVERIFY(waitFor([&] { return (c = infoOf(id)) && c->closedMs != 0; }));
    QCOMPARE(c->state, state);
    QCOMPARE(c->error, closing == Closing::error ? EAGAIN : 0);
}

// A client that ends its side while lines still wait for it is half-closed
// as they wait; closed then with bytes unread (its system answers with a
// reset), it is still its own close, not a reset.
void TestConnections::halfClosedWhileLinesWaitForIt()
{
    Server s;
    Fd client = connectClient(s.port, nullptr, AF_INET, 4096);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    QVERIFY(n != -1);
    const std::uint64_t id = net::ConnectionId(n);
    const std::string line = numberedLine(0, 9000);
    while (net::QueuedBytes(n) == 0)
        QCOMPARE(SendLine(n, line.c_str()), 0);
    QCOMPARE(::shutdown(client.get(), SHUT_WR), 0);
    QVERIFY(waitFor([&] { return infoOf(id)->state == ConnectionState::halfClosed; }, 5000));
    QVERIFY(infoOf(id)->queued > 0);
    client.reset();
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QVERIFY(waitFor([&] { return infoOf(id)->closedMs != 0; }));
    QCOMPARE(infoOf(id)->state, ConnectionState::peerClosed);
    for (const QString &l : lines(&s.status))
        QVERIFY2(!l.startsWith(QString("socket %1 ").arg(n)), qPrintable(l));
}

void TestConnections::stoppedListenerRefusesNewClients()
{
    Server s;
    const int second = s.addListener();
    const int port = localPort(second);
    Fd kept = connectClient(port);
    const int n = acceptedSocket(s.status, localPort(kept.get()));
    QVERIFY(n != -1);
    QCOMPARE(int(infoOf(net::ConnectionId(n))->listenPort), port);
    std::vector<net::ListenerInfo> listed = net::Listeners();
    QCOMPARE(listed.size(), size_t(2));
    for (const net::ListenerInfo &l : listed) {
        QCOMPARE(int(l.port), localPort(l.socket));
        QCOMPARE(l.family, familyOf(l.socket));
        QCOMPARE(l.taken, std::uint64_t(l.socket == second ? 1 : 0));
    }

    QVERIFY(net::StopListener(second));
    const QString stopped = QString("listener of socket %1 stopped: the operator stopped it").arg(second);
    WAIT_COMPARE(s.count(stopped), 1, 20000);
    QVERIFY(waitFor([&] { return net::Listeners().size() == 1; }));
    QCOMPARE(net::Listeners().front().socket, s.listenSocket);
    QVERIFY(!net::StopListener(second));
    s.listenSockets.pop_back();  // closed: its number may be another's now
    QCOMPARE(s.count("accept error"), 0);
    // New clients are refused there; the one it took is served, and the
    // other port takes clients still.
    Fd late = connectClient(port);
    QCOMPARE(late.get(), -1);
    QCOMPARE(errno, ECONNREFUSED);
    QVERIFY(sendAll(kept.get(), "still served\n"));
    WAIT_COMPARE(lines(&s.recv), QStringList{QString("%1 : still served").arg(n, 4)}, 20000);
    Fd other = connectClient(s.port);
    QVERIFY(acceptedSocket(s.status, localPort(other.get())) != -1);
}

void TestConnections::lastListenerStoppedEndsEveryConnection()
{
    Targets t;
    QVERIFY(waitFor([] { return net::OpenUses() == 0 && net::ConnectionCount() == 0; }));
    const int listenSocket = MakeListenSocket(0);
    QVERIFY(listenSocket != -1);
    WorkerThread::Start<TWaitClientThread>(listenSocket);
    Fd client = connectClient(localPort(listenSocket));
    const int n = acceptedSocket(t.status, localPort(client.get()));
    QVERIFY(n != -1);
    QVERIFY(net::StopListener(listenSocket));
    QVERIFY(seesEnd(client.get()));
    WAIT_COMPARE(t.combo.count(), 0, 20000);
    QVERIFY(waitFor([] { return net::OpenUses() == 0 && net::ConnectionCount() == 0; }));
    const QStringList all = lines(&t.status);
    QCOMPARE(all.count(QString("listener of socket %1 stopped: the operator stopped it").arg(listenSocket)), 1);
    const qsizetype at = all.indexOf(closedLine(n));
    QVERIFY(at != -1);
    QCOMPARE(all.value(at + 1), QString("socket %1 was closed with the last listening socket").arg(n));
}

void TestConnections::tableCountsAfterAFlood()
{
    WatchedForm w;
    QVERIFY(w.window && w.window->isVisible());
    Echoing echo;
    std::vector<Flooder> flooders(2);
    for (int c = 0; c < 2; ++c) {
        Flooder &f = flooders[size_t(c)];
        ListedClient listed(w, w.port);
        f.number = listed.number;
        f.fd = std::move(listed.fd);
        f.id = net::ConnectionId(f.number);
        f.flood = floodOf(c, 300);
    }
    flood(flooders, *w.form.Memo1);
    if (QTest::currentTestFailed())
        return;

    QTableView &table = *w.window->table();
    for (const Flooder &f : flooders) {
        const int row = shownRow(*w.window, f.id);
        QVERIFY(row != -1);
        const auto cell = [&](int column) {
            return w.window->sorted()->index(shownRow(*w.window, f.id), column);
        };
        const auto number = [&](int column) {
            return std::uint64_t(cell(column).data(ConnectionsModel::sortRole).toULongLong());
        };
        const auto shown = [&](int column) { return cell(column).data().toString(); };
        // Four times a second the window looks again.
        QVERIFY(waitFor([&] { return number(ConnectionsModel::Queued) == 0; }, 5000));
        QCOMPARE(number(ConnectionsModel::LinesIn), std::uint64_t(f.flood.texts.size()));
        QCOMPARE(number(ConnectionsModel::BytesIn), std::uint64_t(f.flood.bytes.size()));
        QCOMPARE(number(ConnectionsModel::LinesOut), f.linesOut());
        QCOMPARE(number(ConnectionsModel::BytesOut), f.bytesOut());
        QCOMPARE(shown(ConnectionsModel::LinesIn), QString::number(f.flood.texts.size()));
        QCOMPARE(shown(ConnectionsModel::BytesOut), QString::number(f.bytesOut()));
        QCOMPARE(shown(ConnectionsModel::Socket), QString::number(f.number));
        QCOMPARE(shown(ConnectionsModel::Peer), QString("127.0.0.1:%1").arg(localPort(f.fd.get())));
        QCOMPARE(shown(ConnectionsModel::Name), QString("localhost"));
        QCOMPARE(shown(ConnectionsModel::ListenPort), QString::number(w.port));
        QCOMPARE(shown(ConnectionsModel::State), QString("open"));
        // A screen reader reads the same cell in the table.
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(&table);
        QVERIFY(view && view->tableInterface());
        QCOMPARE(view->text(QAccessible::Name), QString("Connections"));
        QAccessibleInterface *at = view->tableInterface()->cellAt(cell(0).row(), ConnectionsModel::BytesIn);
        QVERIFY(at);
        QCOMPARE(at->text(QAccessible::Name), shown(ConnectionsModel::BytesIn));
    }
    // Sorted by bytes in, highest first: the busier client heads the table.
    table.sortByColumn(ConnectionsModel::BytesIn, Qt::DescendingOrder);
    const bool secondBusier = flooders[1].flood.bytes.size() > flooders[0].flood.bytes.size();
    QVERIFY(shownRow(*w.window, flooders[secondBusier ? 1 : 0].id) <
            shownRow(*w.window, flooders[secondBusier ? 0 : 1].id));

    flooders[0].fd.reset();
    QVERIFY(waitFor([&] {
        return w.window->sorted()->index(shownRow(*w.window, flooders[0].id), ConnectionsModel::State).data() ==
               QString("closed by the peer");
    }, 20000));
}

void TestConnections::doubleClickChoosesTheSocket()
{
    WatchedForm w;
    ListedClient a(w, w.port), b(w, w.port), gone(w, w.port);
    const std::uint64_t goneId = net::ConnectionId(gone.number);
    gone.fd.reset();
    WAIT_COMPARE(w.form.ComboBox1->count(), 2, 20000);
    QTableView &table = *w.window->table();
    const auto doubleClick = [&](std::uint64_t id) {
        const QModelIndex at = w.window->sorted()->index(shownRow(*w.window, id), ConnectionsModel::Peer);
        QVERIFY(at.isValid());
        table.scrollTo(at);
        // As the platform gives a double click: a click, then the second press.
        const QPoint centre = table.visualRect(at).center();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, centre);
    };
    // A closed connection is no choice: its number may be another's now.
    const int before = w.form.ComboBox1->currentIndex();
    doubleClick(goneId);
    QCOMPARE(w.form.ComboBox1->currentIndex(), before);
    doubleClick(net::ConnectionId(b.number));
    QCOMPARE(w.form.ComboBox1->currentText(), QString::number(b.number));
    QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Memo2));
    doubleClick(net::ConnectionId(a.number));
    QCOMPARE(w.form.ComboBox1->currentText(), QString::number(a.number));
    // Enter on a row does the same, and the window stays open.
    table.setCurrentIndex(w.window->sorted()->index(shownRow(*w.window, net::ConnectionId(b.number)), 0));
    QTest::keyClick(&table, Qt::Key_Return);
    QCOMPARE(w.form.ComboBox1->currentText(), QString::number(b.number));
    QVERIFY(w.window->isVisible());
}

void TestConnections::menuActsOnTheMainWindow_data()
{
    QTest::addColumn<QString>("entry");  // %1 the socket
    QTest::newRow("send to") << "Send to Socket %1";
    QTest::newRow("disconnect") << "Disconnect Socket %1";
    QTest::newRow("only its lines") << "Show Only Its Lines";
}

void TestConnections::menuActsOnTheMainWindow()
{
    QFETCH(QString, entry);
    WatchedForm w;
    ListedClient a(w, w.port), b(w, w.port);
    QVERIFY(sendAll(a.fd.get(), "from a\n") && sendAll(b.fd.get(), "from b\n"));
    WAIT_COMPARE(w.form.Memo1->lineCount(), qsizetype(2), 20000);
    QTableView &table = *w.window->table();
    const QModelIndex at = w.window->sorted()->index(shownRow(*w.window, net::ConnectionId(b.number)), 0);
    emit table.customContextMenuRequested(table.visualRect(at).center());
    QVERIFY(choosePopupEntry(entry.arg(b.number)));
    if (entry.startsWith("Send to")) {
        QCOMPARE(w.form.ComboBox1->currentText(), QString::number(b.number));
        QCOMPARE(w.form.focusWidget(), static_cast<QWidget *>(w.form.Memo2));
    } else if (entry.startsWith("Disconnect")) {
        QVERIFY(seesEnd(b.fd.get()));
        WAIT_COMPARE(w.form.ComboBox1->count(), 1, 20000);
        // As the disconnect button does: its closed line twice, then why.
        const QStringList all = lines(w.form.Memo3);
        QCOMPARE(all.count(closedLine(b.number)), 2);
        QCOMPARE(all.value(all.lastIndexOf(closedLine(b.number)) + 1),
                 QString("socket %1 was disconnected by the operator").arg(b.number));
    } else {
        auto *shown = w.form.findChild<LogView *>("filteredLog");
        QVERIFY(shown);
        WAIT_COMPARE(lines(shown), QStringList{QString("%1 : from b").arg(b.number, 4)}, 5000);
    }
}

void TestConnections::stopButtonStopsTheChosenListener()
{
    Server s;
    const int second = s.addListener();
    ConnectionsWindow window(noActions(), nullptr);
    window.show();
    QTableView &listeners = *window.listenersTable();
    auto *stop = window.findChild<QPushButton *>("stop");
    QVERIFY(!stop->isEnabled());  // no listener chosen
    QVERIFY(waitFor([&] { return listeners.model()->rowCount() == 2; }));
    int row = -1;
    for (int r = 0; r < 2; ++r)
        if (listeners.model()->index(r, 0).data().toString() == QString::number(second))
            row = r;
    QVERIFY(row != -1);
    QCOMPARE(listeners.model()->index(row, 1).data().toString(), QString::number(localPort(second)));
    listeners.setCurrentIndex(listeners.model()->index(row, 0));
    QVERIFY(stop->isEnabled());
    const int port = localPort(second);
    stop->click();
    WAIT_COMPARE(s.count(QString("listener of socket %1 stopped: the operator stopped it").arg(second)), 1, 20000);
    s.listenSockets.pop_back();
    QVERIFY(waitFor([&] { return listeners.model()->rowCount() == 1; }));
    QCOMPARE(listeners.model()->index(0, 0).data().toString(), QString::number(s.listenSocket));
    QCOMPARE(connectClient(port).get(), -1);
}

void TestConnections::rateAndLastMinute_data()
{
    // Snapshots of one connection: "at ms: lines in so far", the window
    // watching throughout but where a gap is named.
    QTest::addColumn<QStringList>("snapshots");
    QTest::addColumn<int>("rate");          // lines/s after the last one
    QTest::addColumn<QList<int>>("plot");   // its last seconds, newest last
    QTest::newRow("first look") << QStringList{"1000: 500"} << 0 << QList<int>{0, 0};
    QTest::newRow("ten a second, four looks a second")
        << QStringList{"1000: 0", "1250: 2", "1500: 5", "1750: 7", "2000: 10", "2250: 12", "2500: 15", "2750: 17",
                       "3000: 20"}
        << 10 << QList<int>{10, 10};
    QTest::newRow("a busy second, then a quiet one")
        << QStringList{"1000: 0", "2000: 300", "3000: 300"} << 0 << QList<int>{300, 0};
    QTest::newRow("seconds without a look had no lines")
        << QStringList{"1000: 0", "2000: 40", "5000: 40"} << 0 << QList<int>{40, 0, 0, 0};
    QTest::newRow("a minute on, the busy second has left the plot")
        << QStringList{"1000: 0", "2000: 40", "62000: 40"} << 0 << QList<int>(ConnectionsModel::seconds, 0);
    QTest::newRow("unwatched a while: counted afresh")
        << QStringList{"1000: 0", "2000: 40", "unwatched 9000: 1000", "10000: 1010"} << 10 << QList<int>{0, 10};
}

void TestConnections::rateAndLastMinute()
{
    QFETCH(QStringList, snapshots);
    QFETCH(int, rate);
    QFETCH(QList<int>, plot);
    ConnectionsModel m;
    net::ConnectionInfo c;
    c.socket = 7;
    c.id = 1;
    for (QString look : snapshots) {
        const bool watched = !look.startsWith("unwatched ");
        look.remove("unwatched ");
        c.linesIn = look.section(": ", 1).toULongLong();
        m.update({c}, look.section(": ", 0, 0).toLongLong(), watched);
    }
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(int(m.rate(0)), rate);
    QCOMPARE(m.index(0, ConnectionsModel::Rate).data().toString(), QString::number(rate));
    const QList<int> all = m.index(0, ConnectionsModel::LastMinute).data(ConnectionsModel::plotRole).value<QList<int>>();
    QCOMPARE(all.size(), qsizetype(ConnectionsModel::seconds));
    QCOMPARE(all.last(plot.size()), plot);
    QCOMPARE(std::accumulate(all.begin(), all.end(), 0), std::accumulate(plot.begin(), plot.end(), 0));
}

QTEST_MAIN(TestConnections)
#include "tst_connections.moc"
