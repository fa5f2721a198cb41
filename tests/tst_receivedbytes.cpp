// Every byte a client sends but its line end reaches the received-text log,
// a copy of it, a save of it and the recording, as it came: real clients on
// 127.0.0.1 feed the running listener, and each file is read back as
// another program would read it.

#include "format.h"
#include "logview.h"
#include "recording.h"
#include "savejob.h"
#include "server.h"
#include "showntext.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

using namespace support;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytesOf(std::string_view view)
{
    return QByteArray(view.data(), qsizetype(view.size()));
}

// Every byte from `first` to `last`, LF left out: it ends the line.
QByteArray byteRange(int first, int last)
{
    QByteArray out;
    for (int b = first; b <= last; ++b)
        if (b != '\n')
            out += char(b);
    return out;
}

// The part of a record line after its arrival time and the space.
QByteArray afterTime(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    return space == -1 ? QByteArray() : line.mid(space + 1);
}

}  // namespace

class TestReceivedBytes : public QObject {
    Q_OBJECT

private slots:
    void everyByteIsKept_data();
    void everyByteIsKept();
};

void TestReceivedBytes::everyByteIsKept_data()
{
    QTest::addColumn<QByteArray>("text");  // sent with LF after it
    QTest::newRow("after a NUL") << QByteArray("BIN:\x00\x01" "end", 8);
    QTest::newRow("NUL first and last") << QByteArray("\x00mid\x00", 5);
    QTest::newRow("NUL alone") << QByteArray(1, '\0');
    QTest::newRow("bytes 0 to 31 but LF") << byteRange(0, 31);
    QTest::newRow("DEL") << QByteArray("a\x7f" "b");
    QTest::newRow("bytes 128 to 255") << byteRange(128, 255);
    QTest::newRow("every byte but LF") << byteRange(0, 255);
}

void TestReceivedBytes::everyByteIsKept()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString recorded = dir.filePath("record.txt");
    const QString saved = dir.filePath("saved.txt");
    Server server;
    Recording recording;
    QVERIFY(recording.start(recorded));
    Fd client = connectClient(server.port);
    const int n = acceptedSocket(server.status, localPort(client.get()));
    QVERIFY(n != -1);
    QVERIFY(sendAll(client.get(), text.toStdString() + "\n"));
    WAIT_COMPARE(server.recv.lineCount(), qsizetype(1), 20000);
    const QByteArray line = QByteArray::fromStdString(text::Format("%4d : ", n)) + text;

    QCOMPARE(bytesOf(server.recv.line(0)), line);
    QCOMPARE(server.recv.lineText(0), text::ShownText(std::string_view(line.constData(), size_t(line.size()))));

    // A copy carries the bytes for whoever takes them so, and the text as
    // shown for whoever takes text.
    server.recv.selectAll();
    server.recv.copy();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->data("application/octet-stream"), line);
    QCOMPARE(copied->text(), server.recv.lineText(0));

    QWidget window;
    auto *job = new SaveJob(&server.recv, 0, 1, false, saved, &window);  // the window's child
    QSignalSpy finished(job, &SaveJob::finished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(contents(saved), line + '\n');

    recording.stop();
    QCOMPARE(afterTime(contents(recorded)), line + '\n');
}

QTEST_MAIN(TestReceivedBytes)
#include "tst_receivedbytes.moc"
