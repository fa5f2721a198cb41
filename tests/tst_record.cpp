// Recording received lines to a file: real clients on 127.0.0.1 feed the
// running listener, the window's Recording writes the file, and the file is
// read back as another program would read it.

#include "format.h"
#include "record.h"
#include "recording.h"
#include "server.h"
#include "support/child.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace support;

namespace {

// The bytes of a file, as another program reads them.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A record line split into its time and the line as shown; `time` is
// invalid when the line is not in the record form.
struct RecordLine {
    explicit RecordLine(const QByteArray &line)
    {
        static const QRegularExpression form(
            "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d[+-]\\d\\d:\\d\\d) ");
        const auto m = form.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            return;
        time = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
        shown = line.mid(m.capturedLength());
    }
    QDateTime time;
    QByteArray shown;
};

// The file's lines, each ended by LF; false if the file does not end so.
QList<QByteArray> recordLines(const QString &path)
{
    QByteArray all = contents(path);
    if (all.isEmpty() || !all.endsWith('\n'))
        return {};
    all.chop(1);
    return all.split('\n');
}

// While it lives, files this process writes may not grow beyond their size now.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool set() const { return set_; }

private:
    rlimit saved_{};
    bool set_ = false;
};

using Client = ListedClient;

QByteArray shownLine(int socket, const std::string &text)
{
    return QByteArray::fromStdString(text::Format("%4d : %s", socket, text.c_str()));
}

}  // namespace

class TestRecord : public QObject {
    Q_OBJECT

private slots:
    void init();
    void linesAreRecordedWithTheirArrivalTimes_data();
    void linesAreRecordedWithTheirArrivalTimes();
    void startAndStopAreSaidAndOnlyLinesBetweenAreRecorded();
    void aFileThatIsThereIsAddedTo();
    void aFileThatCannotBeOpenedIsSaid();
    void aRemovedFileStopsTheRecordingAndTheServerGoesOn();
    void theFileSizeLimitStopsTheRecordingAndTheServerGoesOn();
    void aWriterThatFallsBehindDropsLinesAndSaysHowMany();
    void aKilledProgramKeepsWhatCameASecondBefore();

private:
    QTemporaryDir dir_;
    QString path_;
};

void TestRecord::init()
{
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath(QString("record-%1.txt").arg(QTest::currentDataTag()).replace(' ', '-'));
    QFile::remove(path_);
}

void TestRecord::linesAreRecordedWithTheirArrivalTimes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("hello");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("not UTF-8") << QByteArray("\x82\xa0 \xff\xfe sjis");
    QTest::newRow("control characters") << QByteArray("a\rb\tc\x01");
    QTest::newRow("long") << QByteArray(998, 'x');
}

void TestRecord::linesAreRecordedWithTheirArrivalTimes()
{
    QFETCH(QByteArray, text);
    Server server;
    Recording recording;
    QVERIFY(recording.start(path_));
    Client client(server);
    QVERIFY(client.number != -1);

    // Whole milliseconds, as the file has them.
    const QDateTime before = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(sendAll(client.fd.get(), text.toStdString() + "\n"));
    QVERIFY(waitFor([&] { return recordLines(path_).size() == 1; }, 5000));
    const QDateTime after = QDateTime::currentDateTime();

    const QByteArray line = recordLines(path_).first();
    const RecordLine parsed(line);
    QVERIFY2(parsed.time.isValid(), line.constData());
    QVERIFY2(parsed.time >= before && parsed.time <= after, line.constData());
    // The offset written is the local one at that time.
    QCOMPARE(parsed.time.offsetFromUtc(), parsed.time.toLocalTime().offsetFromUtc());
    QCOMPARE(parsed.shown, shownLine(client.number, text.toStdString()));
}

void TestRecord::startAndStopAreSaidAndOnlyLinesBetweenAreRecorded()
{
    Server server;
    Recording recording;
    QSignalSpy active(&recording, &Recording::activeChanged);
    Client client(server);
    QVERIFY(sendAll(client.fd.get(), "before\n"));
    WAIT_COMPARE(server.recv.lineCount(), qsizetype(1), 5000);

    QVERIFY(recording.start(path_));
    QCOMPARE(lines(&server.status).last(), "recording to " + path_);
    QVERIFY(sendAll(client.fd.get(), "during 1\nduring 2\n"));
    WAIT_COMPARE(server.recv.lineCount(), qsizetype(3), 5000);
    recording.stop();
    QCOMPARE(lines(&server.status).last(), QString("recording stopped"));
    // Stopping wrote what was queued.
    const QList<QByteArray> recorded = recordLines(path_);
    QCOMPARE(recorded.size(), 2);
    QCOMPARE(RecordLine(recorded[0]).shown, shownLine(client.number, "during 1"));
    QCOMPARE(RecordLine(recorded[1]).shown, shownLine(client.number, "during 2"));

    QVERIFY(sendAll(client.fd.get(), "after\n"));
    WAIT_COMPARE(server.recv.lineCount(), qsizetype(4), 5000);
    QCOMPARE(recordLines(path_).size(), 2);
    QCOMPARE(active.size(), 2);
    QVERIFY(!recording.active());
}

void TestRecord::aFileThatIsThereIsAddedTo()
{
    {
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept\n");
    }
    Server server;
    Recording recording;
    QVERIFY(recording.start(path_));
    Client client(server);
    QVERIFY(sendAll(client.fd.get(), "added\n"));
    QVERIFY(waitFor([&] { return recordLines(path_).size() == 2; }, 5000));
    QCOMPARE(recordLines(path_).first(), QByteArray("kept"));
    QCOMPARE(RecordLine(recordLines(path_).last()).shown, shownLine(client.number, "added"));

    // A file made by the recording is the operator's to read, others' too.
    const QString made = dir_.filePath("made.txt");
    const mode_t mask = ::umask(022);
    QVERIFY(recording.start(made));
    ::umask(mask);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(made).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0644));
}

void TestRecord::aFileThatCannotBeOpenedIsSaid()
{
    Targets targets;
    Recording recording;
    QSignalSpy active(&recording, &Recording::activeChanged);
    QVERIFY(!recording.start(dir_.path()));
    QCOMPARE(lines(&targets.status), QStringList("recording not started: " + dir_.path() + ": Is a directory"));
    QVERIFY(!recording.active());
    QCOMPARE(active.size(), 0);
}

namespace {

// A write error stops the recording and says why (`reason`); the server
// goes on, and a new recording can start. `fault` makes the error once a
// line is recorded; `lift`, if given, undoes what made it once the
// recording has stopped.
void writeErrorStopsTheRecording(const QString &path, const QString &again, const QString &reason,
                                 const std::function<void(Client &)> &fault, const std::function<void()> &lift = {})
{
    Server server;
    Recording recording;
    QSignalSpy active(&recording, &Recording::activeChanged);
    QVERIFY(recording.start(path));
    Client client(server);
    QVERIFY(sendAll(client.fd.get(), "recorded\n"));
    QVERIFY(waitFor([&] { return recordLines(path).size() == 1; }, 5000));

    const QString said = "recording stopped: " + path + ": " + reason;
    fault(client);
    if (QTest::currentTestFailed())
        return;
    WAIT_COMPARE(server.count(said), 1, 5000);
    if (lift)
        lift();
    QVERIFY(!recording.active());
    QCOMPARE(active.size(), 2);

    // The connection and the server are as they were.
    QVERIFY(sendAll(client.fd.get(), "still shown\n"));
    QVERIFY(waitFor([&] { return lines(&server.recv).contains(shownLine(client.number, "still shown")); }, 5000));
    QVERIFY(recording.start(again));
    QVERIFY(sendAll(client.fd.get(), "recorded again\n"));
    QVERIFY(waitFor([&] { return recordLines(again).size() == 1; }, 5000));
    QCOMPARE(server.count(said), 1);
}

}  // namespace

void TestRecord::aRemovedFileStopsTheRecordingAndTheServerGoesOn()
{
    writeErrorStopsTheRecording(path_, dir_.filePath("again.txt"), "No such file or directory",
                                [&](Client &) { QVERIFY(QFile::remove(path_)); });
}

void TestRecord::theFileSizeLimitStopsTheRecordingAndTheServerGoesOn()
{
    std::unique_ptr<FileSizeLimit> limit;
    writeErrorStopsTheRecording(
        path_, dir_.filePath("again.txt"), "File too large",
        [&](Client &client) {
            limit = std::make_unique<FileSizeLimit>(QFileInfo(path_).size());
            QVERIFY(limit->set());
            QVERIFY(sendAll(client.fd.get(), "beyond the limit\n"));
        },
        [&] { limit.reset(); });
}

// A writer held up by its file (a pipe nobody reads, then drained): what
// comes meanwhile beyond the bound is dropped, counted, and said once the
// writer has caught up; every line not dropped is in the file, in order.
void TestRecord::aWriterThatFallsBehindDropsLinesAndSaysHowMany()
{
    const QByteArray fifo = QFile::encodeName(dir_.filePath("pipe"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const Fd reader(::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.get() != -1);
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> said;
    std::string error;
    auto recorder = record::Recorder::Start(fifo.toStdString(), [&](const std::string &text, bool stopped) {
        const std::lock_guard lock(mutex);
        said.emplace_back(text, stopped);
    }, error);
    QVERIFY2(recorder, error.c_str());

    const int total = int(2 * record::Recorder::maxQueuedBytes / 1000);
    for (int k = 0; k < total; ++k)
        record::Line(0, numberedLine(k, 1000));
    QByteArray read;
    const auto saidAnything = [&] {
        const std::lock_guard lock(mutex);
        return !said.empty();
    };
    const auto drain = [&] {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(reader.get(), buffer, sizeof buffer)) > 0)
            read.append(buffer, n);
    };
    QVERIFY(waitFor([&] {
        drain();
        return saidAnything();
    }, 20000));
    drain();  // what was written before it was said
    const std::lock_guard lock(mutex);
    QCOMPARE(said.size(), size_t(1));
    static const QRegularExpression form("^recording fell behind: (\\d+) lines not recorded$");
    const auto m = form.match(QString::fromStdString(said.front().first));
    QVERIFY2(m.hasMatch(), said.front().first.c_str());
    QVERIFY(!said.front().second);
    const int dropped = m.captured(1).toInt();
    QVERIFY(dropped > 0);
    const QList<QByteArray> written = read.chopped(1).split('\n');
    QCOMPARE(written.size() + dropped, total);
    // The first lines were taken, in order, before the queue was full.
    for (int k = 0; k < 100; ++k)
        QCOMPARE(RecordLine(written[k]).shown, QByteArray::fromStdString(numberedLine(k, 1000)));
}

// A program killed with SIGKILL loses at most the last second of its record.
void TestRecord::aKilledProgramKeepsWhatCameASecondBefore()
{
    const int port = freePort();
    Child child(LINESERVER_PROGRAM, {"--port", std::to_string(port), "--listen", "--record", path_.toStdString()},
                {{"QT_QPA_PLATFORM=offscreen"}});
    QVERIFY(child.started());
    Fd client;
    QVERIFY(waitFor([&] {
        client = connectClient(port, nullptr, AF_INET, 0, 1000);
        return client.get() != -1;
    }, 20000));
    std::string early;
    for (int k = 0; k < 100; ++k)
        early += "early " + std::to_string(k) + "\n";
    QVERIFY(sendAll(client.get(), early));
    // The bound under test is a time: the lines must have been in the
    // program for 1.5 s, whatever it did with them meanwhile.
    QTest::qWait(1500);
    QVERIFY(sendAll(client.get(), "late\n"));
    child.kill(SIGKILL);
    QVERIFY(child.waitForEnd(5000));
    QCOMPARE(child.endSignal(), SIGKILL);

    const QList<QByteArray> recorded = recordLines(path_);
    QVERIFY(recorded.size() >= 100);
    for (int k = 0; k < 100; ++k) {
        const RecordLine line(recorded[k]);
        QVERIFY2(line.time.isValid(), recorded[k].constData());
        QVERIFY2(line.shown.endsWith(" : early " + QByteArray::number(k)), recorded[k].constData());
    }
}

QTEST_MAIN(TestRecord)
#include "tst_record.moc"
