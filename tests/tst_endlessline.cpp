// A client that sends a gibibyte and never ends its line: it is shown in
// pieces of 999 bytes as it comes, every byte once and in order, and what
// the connection reads ahead of the log stays bounded (the log itself keeps
// only its newest chunks in memory), so the process does not grow by what
// was sent.

#include "server.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include "format.h"

#include <QFile>
#include <QTest>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

using namespace support;

namespace {

constexpr size_t piece = 999;
constexpr size_t total = size_t(1) << 30;

// Byte `at` of the stream: no period, so that a byte lost or repeated
// anywhere moves every piece after it off what it should hold.
char streamByte(std::uint64_t at)
{
    const std::uint64_t mixed = (at ^ (at >> 17)) * 0x9E3779B97F4A7C15ull;
    return char('a' + (mixed >> 40) % 26);
}

// The process's peak resident size, in KiB, from /proc.
long peakResidentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace

class TestEndlessLine : public QObject {
    Q_OBJECT

private slots:
    void gibibyteWithoutLineEnd();
};

void TestEndlessLine::gibibyteWithoutLineEnd()
{
    Server s;
    Fd client = connectClient(s.port);
    WAIT_COMPARE(s.combo.count(), 1, 20000);
    const int n = acceptedSocket(s.status, localPort(client.get()));
    const long peakBefore = peakResidentKiB();
    QVERIFY(peakBefore > 0);

    std::thread sender([fd = client.get()] {
        std::string chunk(size_t(1) << 20, '\0');
        for (size_t at = 0; at < total; at += chunk.size()) {
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = streamByte(at + i);
            if (!sendAll(fd, chunk))
                return;
        }
    });
    const qsizetype whole = qsizetype(total / piece);
    const bool allCame = waitFor([&] { return s.recv.lineCount() >= whole; }, 280000);
    sender.join();
    QVERIFY(allCame);
    const long grown = peakResidentKiB() - peakBefore;
    // Less than half of what came: a connection or a log that held the
    // line, or all that was read of it, would hold the gibibyte.
    QVERIFY2(grown < long(total / 2 / 1024), qPrintable(QString("grew by %1 KiB").arg(grown)));

    // The line ends at last: its rest, less than a piece, comes as its last.
    QVERIFY(sendAll(client.get(), "\n"));
    client.reset();
    WAIT_COMPARE(s.combo.count(), 0, 20000);
    QCOMPARE(s.recv.lineCount(), whole + 1);
    const std::string prefix = text::Format("%4d : ", n);
    for (qsizetype i = 0; i <= whole; ++i) {
        const std::string_view line = s.recv.line(i);
        QVERIFY(line.starts_with(prefix));
        const std::string_view text = line.substr(prefix.size());
        const size_t size = i < whole ? piece : total % piece;
        QCOMPARE(text.size(), size);
        const std::uint64_t from = std::uint64_t(i) * piece;
        for (size_t k : {size_t(0), size_t(1), size / 2, size - 2, size - 1})
            if (text[k] != streamByte(from + k))
                QFAIL(qPrintable(QString("piece %1, byte %2 is not the stream's").arg(i).arg(k)));
    }
}

QTEST_MAIN(TestEndlessLine)
#include "tst_endlessline.moc"
