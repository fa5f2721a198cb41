// Recording received lines to a file: real clients on 127.0.0.1 feed the
// running listener, the window's Recording writes the file, and the file is
// read back as another program would read it.

#include "display.h"
#include "format.h"
#include "processsignals.h"
#include "record.h"
#include "recording.h"
#include "replies.h"
#include "rulesfile.h"
#include "sendshown.h"
#include "sentline.h"
#include "sentlines.h"
#include "server.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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

// A client of the fixture's listener and its socket number there.
struct Client {
    explicit Client(Server &server) : fd(connectClient(server.port)), number(acceptedSocket(server.status, localPort(fd.get()))) {}
    Fd fd;
    int number;
};

QByteArray shownLine(int socket, const std::string &text)
{
    return QByteArray::fromStdString(text::Format("%4d : %s", socket, text.c_str()));
}

// What a recorder said, from its writer's thread.
class Said {
public:
    record::Say say()
    {
        return [this](const std::string &text, bool stopped) {
            const std::lock_guard lock(mutex_);
            said_.emplace_back(text, stopped);
        };
    }
    std::vector<std::pair<std::string, bool>> taken() const
    {
        const std::lock_guard lock(mutex_);
        return said_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, bool>> said_;
};

// Everything waiting in the pipe read by `reader` (non-blocking), added to `read`.
void drain(int reader, QByteArray &read)
{
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
        read.append(buffer, n);
}

// Opens `fifo` for reading after `ms`, unless cancelled first: a writer
// that waits in open(2) for a reader comes out of it then.
class LateReader {
public:
    LateReader(const QByteArray &fifo, int ms)
        : thread_([this, fifo, ms] {
              std::unique_lock lock(mutex_);
              if (wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_; }))
                  return;
              lock.unlock();
              reader_ = Fd(::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
          })
    {
    }
    ~LateReader()
    {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    LateReader(const LateReader &) = delete;
    LateReader &operator=(const LateReader &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    Fd reader_;
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace

class TestRecord : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void linesAreRecordedWithTheirArrivalTimes_data();
    void linesAreRecordedWithTheirArrivalTimes();
    void startAndStopAreSaidAndOnlyLinesBetweenAreRecorded();
    void sentLinesAreRecordedAsShown_data();
    void sentLinesAreRecordedAsShown();
    void aFileThatIsThereIsAddedTo();
    void aFileThatCannotBeOpenedIsSaid();
    void aWriteErrorStopsTheRecordingAndTheServerGoesOn_data();
    void aWriteErrorStopsTheRecordingAndTheServerGoesOn();
    void aWriterThatFallsBehindDropsLinesAndSaysHowMany();
    void aPipeWithoutAReaderIsRefusedAtOnce();
    void aStopDoesNotWaitForAPipeNobodyReads();
    void aRenameIsSaidOnceAndAHangUpReopensTheName();
    void aKilledProgramKeepsWhatCameASecondBefore();

private:
    QTemporaryDir dir_;
    QString path_;
};

// As the program's start does: a write's error is the writer's to handle,
// and a hang-up opens the recording anew.
void TestRecord::initTestCase()
{
    SetProcessSignals();
}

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

void TestRecord::sentLinesAreRecordedAsShown_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("origin");
    QTest::newRow("a reply with its read") << "equals PING => PONG" << "rule 1";
    // Due well after its line is shown, which a reply due sooner may not be.
    QTest::newRow("a reply after its delay") << "equals PING => PONG after 250ms" << "rule 1";
    QTest::newRow("the operator's") << "" << "typed";
}

// With sent lines shown, the recording takes them as the log shows them,
// in the log's order.
void TestRecord::sentLinesAreRecordedAsShown()
{
    QFETCH(QString, rules);
    QFETCH(QString, origin);
    Server server;
    display::ShowSentLines(true);
    const auto hidden = qScopeGuard([] {
        display::ShowSentLines(false);
        replies::Apply({});
    });
    if (!rules.isEmpty())
        replies::Apply(replies::ParseRules(rules).rules);
    Recording recording;
    QVERIFY(recording.start(path_));
    Client client(server);
    QVERIFY(client.number != -1);
    QVERIFY(sendAll(client.fd.get(), "PING\n"));
    if (rules.isEmpty()) {
        QVERIFY(waitFor([&] { return server.recv.lineCount() == 1; }, 5000));
        net::SendShown(client.number, "PONG", "typed");
    }
    // Served meanwhile: a line shown as it is queued is queued on the window's thread.
    QCOMPARE(receiveBytesServing(client.fd.get(), 6), std::string("PONG\r\n"));
    QVERIFY(sendAll(client.fd.get(), "done\n"));
    WAIT_COMPARE(server.recv.lineCount(), qsizetype(3), 5000);
    recording.stop();
    const QByteArray sent = QByteArray::fromStdString(text::SentTag(client.number, origin.toStdString()) + "PONG");
    const QList<QByteArray> expected{shownLine(client.number, "PING"), sent, shownLine(client.number, "done")};
    QList<QByteArray> recorded;
    for (const QByteArray &line : recordLines(path_))
        recorded.append(RecordLine(line).shown);
    QCOMPARE(recorded, expected);
    QStringList shown;
    for (const QByteArray &line : expected)
        shown.append(QString::fromLatin1(line));
    QCOMPARE(lines(&server.recv), shown);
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

void TestRecord::aWriteErrorStopsTheRecordingAndTheServerGoesOn_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("room");  // bytes the limit leaves beyond the file
    QTest::newRow("file removed") << "remove" << "No such file or directory" << 0;
    QTest::newRow("file-size limit") << "limit" << "File too large" << 0;
    QTest::newRow("file-size limit mid-line") << "limit" << "File too large" << 7;
}

void TestRecord::aWriteErrorStopsTheRecordingAndTheServerGoesOn()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(int, room);
    Server server;
    Recording recording;
    QSignalSpy active(&recording, &Recording::activeChanged);
    QVERIFY(recording.start(path_));
    Client client(server);
    QVERIFY(sendAll(client.fd.get(), "recorded\n"));
    QVERIFY(waitFor([&] { return recordLines(path_).size() == 1; }, 5000));

    const QString said = "recording stopped: " + path_ + ": " + reason;
    std::unique_ptr<FileSizeLimit> limit;
    if (fault == "remove") {
        QVERIFY(QFile::remove(path_));
    } else {
        limit = std::make_unique<FileSizeLimit>(QFileInfo(path_).size() + room);
        QVERIFY(limit->set());
        QVERIFY(sendAll(client.fd.get(), "beyond the limit\n"));
    }
    WAIT_COMPARE(server.count(said), 1, 5000);
    limit.reset();
    QVERIFY(!recording.active());
    QCOMPARE(active.size(), 2);
    // What part of a line went is taken back: the file ends on a whole line.
    if (fault == "limit")
        QCOMPARE(recordLines(path_).size(), 1);

    // The connection and the server are as they were.
    QVERIFY(sendAll(client.fd.get(), "still shown\n"));
    QVERIFY(waitFor([&] { return lines(&server.recv).contains(shownLine(client.number, "still shown")); }, 5000));
    // Of this row alone: a file an earlier row filled would hold its line already.
    const QString again = path_ + ".again";
    QVERIFY(recording.start(again));
    QVERIFY(sendAll(client.fd.get(), "recorded again\n"));
    QVERIFY(waitFor([&] { return recordLines(again).size() == 1; }, 5000));
    QCOMPARE(server.count(said), 1);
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

// Opened without waiting for a reader, as File → Record and --record open
// it on the window's thread: a pipe nobody reads is refused, and said.
void TestRecord::aPipeWithoutAReaderIsRefusedAtOnce()
{
    const QString fifo = dir_.filePath("unread");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A start that waits for a reader gets one, late, and so passes this
    // point: it then records, which it must not.
    const LateReader late(QFile::encodeName(fifo), 10000);
    Targets targets;
    Recording recording;
    QVERIFY(!recording.start(fifo));
    QCOMPARE(lines(&targets.status), QStringList("recording not started: " + fifo + ": the pipe has no reader"));
    QVERIFY(!recording.active());
}

// A reader that has stopped reading: stopping writes what the pipe takes,
// whole lines only, and does not wait for the rest, which is said.
void TestRecord::aStopDoesNotWaitForAPipeNobodyReads()
{
    const QByteArray fifo = QFile::encodeName(dir_.filePath("stuck"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const Fd reader(::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.get() != -1);
    const int capacity = ::fcntl(reader.get(), F_GETPIPE_SZ);
    QVERIFY(capacity > 0);
    Said said;
    std::string error;
    auto recorder = record::Recorder::Start(fifo.toStdString(), said.say(), error);
    QVERIFY2(recorder, error.c_str());
    // Well within the queue's bound: none is dropped on the way in.
    constexpr int total = 2000;
    for (int k = 0; k < total; ++k)
        record::Line(0, numberedLine(k, 1000));
    const auto waiting = [&] {
        int bytes = 0;
        return ::ioctl(reader.get(), FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    QVERIFY(waitFor([&] { return waiting() >= capacity / 2; }, 5000, {false}));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        recorder.reset();
        stopped = true;
    });
    const bool inTime = waitFor([&] { return stopped.load(); }, 5000, {false});
    QByteArray read;
    // A stop that waits for the reader is let go, so that the test ends.
    while (!stopped) {
        drain(reader.get(), read);
        std::this_thread::yield();
    }
    stopper.join();
    QVERIFY(inTime);
    drain(reader.get(), read);

    QVERIFY(read.endsWith('\n'));
    const QList<QByteArray> written = read.chopped(1).split('\n');
    for (int k = 0; k < written.size(); ++k)
        QCOMPARE(RecordLine(written[k]).shown, QByteArray::fromStdString(numberedLine(k, 1000)));
    const auto taken = said.taken();
    QCOMPARE(taken.size(), size_t(1));
    QCOMPARE(QString::fromStdString(taken.front().first),
             QString("recording stopped: %1: %2 lines not written: the pipe's reader took no more")
                 .arg(QString::fromLocal8Bit(fifo))
                 .arg(total - written.size()));
    QVERIFY(taken.front().second);
}

// A record file renamed (as log rotation does) is said once, and recorded
// to until SIGHUP opens a new file at the name.
void TestRecord::aRenameIsSaidOnceAndAHangUpReopensTheName()
{
    Server server;
    Recording recording;
    QVERIFY(recording.start(path_));
    Client client(server);
    QVERIFY(sendAll(client.fd.get(), "first\n"));
    QVERIFY(waitFor([&] { return recordLines(path_).size() == 1; }, 5000));

    const QString rotated = path_ + ".1";
    QVERIFY(QFile::rename(path_, rotated));
    const QString renamed = "recording: " + path_ + " was renamed or replaced; lines still go to the file it was, "
                            "until SIGHUP reopens it";
    WAIT_COMPARE(server.count(renamed), 1, 5000);
    // Long enough for the file to be looked at twice again.
    QElapsedTimer recorded;
    recorded.start();
    for (int k = 0; recorded.elapsed() < 2500; ++k) {
        QVERIFY(sendAll(client.fd.get(), "meanwhile " + std::to_string(k) + "\n"));
        QVERIFY(waitFor([&] { return recordLines(rotated).size() == k + 2; }, 5000));
    }
    QVERIFY(!QFile::exists(path_));

    QCOMPARE(::raise(SIGHUP), 0);
    WAIT_COMPARE(server.count("recording to " + path_ + " (reopened on SIGHUP)"), 1, 5000);
    QVERIFY(sendAll(client.fd.get(), "after\n"));
    QVERIFY(waitFor([&] { return recordLines(path_).size() == 1; }, 5000));
    QCOMPARE(RecordLine(recordLines(path_).first()).shown, shownLine(client.number, "after"));
    QVERIFY(!recordLines(rotated).last().endsWith("after"));
    QCOMPARE(server.count(renamed), 1);
    QVERIFY(recording.active());
}

// A program killed with SIGKILL loses at most the last second of its record.
void TestRecord::aKilledProgramKeepsWhatCameASecondBefore()
{
    const int port = freePort();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(LINESERVER_PROGRAM, {"--port", QString::number(port), "--listen", "--record", path_});
    QVERIFY(child.waitForStarted());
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
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(5000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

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
