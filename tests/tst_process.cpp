// The program's process against what its files and pipes do to it: a
// file-size limit, a record pipe whose reader goes or never comes, a
// hang-up. The real program runs as a child, offscreen, listening on a free
// port; what it still does (accept, answer, record) is seen from outside.

#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

using namespace support;

namespace {

// The program, started with `arguments` and told to listen on a free port.
// `inChild` runs in the child before the program does (its limits). Its
// settings and caches go to `home`. Killed at the end if still running.
class Program {
public:
    Program(const QTemporaryDir &home, const QStringList &arguments, const std::function<void()> &inChild = {})
        : port(freePort())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        process_.setProcessEnvironment(env);
        if (inChild)
            process_.setChildProcessModifier(inChild);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(LINESERVER_PROGRAM, QStringList{"--port", QString::number(port), "--listen"} + arguments);
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // A client connected once the program listens; none if it does not
    // within 20 s.
    Fd connect()
    {
        Fd client;
        waitFor([&] {
            client = connectClient(port, nullptr, AF_INET, 0, 1000);
            return client.get() != -1 || process_.state() == QProcess::NotRunning;
        }, 20000);
        return client;
    }
    // Whether it still runs: an end that has happened is waited for a
    // moment, since QProcess learns of it only from its event loop.
    bool running()
    {
        return process_.state() == QProcess::Running && !process_.waitForFinished(100);
    }
    pid_t pid() const { return pid_t(process_.processId()); }
    // How it ended, for a failure's message.
    QByteArray end()
    {
        if (running())
            return "running";
        return process_.exitStatus() == QProcess::CrashExit ? "killed by a signal"
                                                             : "exited with " + QByteArray::number(process_.exitCode());
    }

    const int port;

private:
    QProcess process_;
};

// Whether the process `pid` has `path` open (false once it has ended).
bool holdsOpen(pid_t pid, const QString &path)
{
    namespace fs = std::filesystem;
    // As the system names it there: with no link in it.
    const fs::path wanted(QFile::encodeName(QFileInfo(path).canonicalFilePath()).toStdString());
    std::error_code error;
    for (fs::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error), end; !error && fd != end;
         fd.increment(error))
        if (std::error_code unread; fs::read_symlink(fd->path(), unread) == wanted)
            return true;
    return false;
}

// A reader of a pipe as `cat` is: it opens the pipe (waiting for a
// writer), reads until every writer has closed it, and goes.
class PipeReader {
public:
    explicit PipeReader(const QByteArray &fifo)
        : fifo_(fifo), thread_([this] {
              const Fd fd(::open(fifo_.constData(), O_RDONLY | O_CLOEXEC));
              char buffer[4096];
              ssize_t n;
              while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
                  const std::lock_guard lock(mutex_);
                  read_.append(buffer, n);
              }
              const std::lock_guard lock(mutex_);
              ended_ = true;
          })
    {
    }
    // A reader still waiting in open(2) is let go by a writer that comes
    // and goes.
    ~PipeReader()
    {
        if (!ended())
            Fd(::open(fifo_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        thread_.join();
    }
    PipeReader(const PipeReader &) = delete;
    PipeReader &operator=(const PipeReader &) = delete;

    QByteArray read() const
    {
        const std::lock_guard lock(mutex_);
        return read_;
    }
    bool ended() const
    {
        const std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    const QByteArray fifo_;
    mutable std::mutex mutex_;
    QByteArray read_;
    bool ended_ = false;
    std::thread thread_;  // last: starts once the rest is made
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void init();
    void aFileSizeLimitEndsNoProgram();
    void aRecordPipeWhoseReaderWentEndsNoProgram();
    void aRecordPipeHoldsUpNoStart_data();
    void aRecordPipeHoldsUpNoStart();
    void aHangUpReopensTheRecordAtItsName();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestProcess::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// A flood beyond what the received log keeps in memory sends its oldest
// lines to the log's own file, which the limit cuts short: the lines are
// given up, and the program goes on. Answers to two PINGs, the second sent
// once the first is answered, show that every line before them has been
// put in the log.
void TestProcess::aFileSizeLimitEndsNoProgram()
{
    const QString rules = dir_->filePath("rules.txt");
    QFile file(rules);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("equals PING => PONG\n");
    file.close();
    Program program(*dir_, {"--replies", rules}, [] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 256 << 10;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.end().constData());

    // More than the log's 64 MiB of memory, in 999-byte lines.
    std::string piece;
    for (int k = 0; k < 1024; ++k)
        piece += numberedLine(k, 999) + "\n";
    for (int k = 0; k < 80; ++k)
        QVERIFY2(sendAll(client.get(), piece), program.end().constData());
    for (int k = 0; k < 2; ++k) {
        QVERIFY2(sendAll(client.get(), "PING\n"), program.end().constData());
        QCOMPARE(receiveBytes(client.get(), 6, 60000), std::string("PONG\r\n"));
    }
    QVERIFY2(program.running(), program.end().constData());
    QVERIFY(connectClient(program.port).get() != -1);
}

// Recording into a pipe whose reader has gone ends the recording, not the
// program: it goes on accepting clients.
void TestProcess::aRecordPipeWhoseReaderWentEndsNoProgram()
{
    const QString fifo = dir_->filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Fd reader(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    QVERIFY(reader.get() != -1);
    Program program(*dir_, {"--record", fifo});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.end().constData());
    QVERIFY(holdsOpen(program.pid(), fifo));

    QVERIFY(sendAll(client.get(), "read\n"));
    QByteArray read;
    QVERIFY(waitFor([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(reader.get(), buffer, sizeof buffer)) > 0)
            read.append(buffer, n);
        return read.endsWith(" : read\n");
    }, 10000));
    reader.reset();
    QVERIFY(sendAll(client.get(), "written to nobody\n"));
    // The recording lets the pipe go once the write has failed (or the
    // program has gone).
    QVERIFY(waitFor([&] { return !holdsOpen(program.pid(), fifo); }, 10000));
    QVERIFY2(program.running(), program.end().constData());
    QVERIFY(connectClient(program.port).get() != -1);
}

// --record names a pipe: the start neither waits for a reader nor ends
// the one there by opening and closing the pipe to check it.
void TestProcess::aRecordPipeHoldsUpNoStart_data()
{
    QTest::addColumn<bool>("reader");
    QTest::newRow("no reader") << false;
    QTest::newRow("a reader") << true;
}

void TestProcess::aRecordPipeHoldsUpNoStart()
{
    QFETCH(bool, reader);
    const QString fifo = dir_->filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::unique_ptr<PipeReader> cat;
    if (reader)
        cat = std::make_unique<PipeReader>(QFile::encodeName(fifo));
    Program program(*dir_, {"--record", fifo});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.end().constData());
    if (!reader)
        return;
    QVERIFY(sendAll(client.get(), "recorded\n"));
    QVERIFY(waitFor([&] { return cat->read().endsWith(" : recorded\n") || cat->ended(); }, 10000));
    QVERIFY2(cat->read().endsWith(" : recorded\n"), cat->read().constData());
}

// Log rotation renames the record file and sends SIGHUP: the program goes
// on at a new file of that name.
void TestProcess::aHangUpReopensTheRecordAtItsName()
{
    const QString path = dir_->filePath("record.txt");
    Program program(*dir_, {"--record", path});
    const Fd client = program.connect();
    QVERIFY2(client.get() != -1, program.end().constData());
    QVERIFY(sendAll(client.get(), "before\n"));
    QVERIFY(waitFor([&] { return contents(path).endsWith(" : before\n"); }, 10000));

    const QString rotated = path + ".1";
    QVERIFY(QFile::rename(path, rotated));
    QCOMPARE(::kill(program.pid(), SIGHUP), 0);
    QVERIFY2(waitFor([&] { return QFile::exists(path) || !program.running(); }, 10000) && QFile::exists(path),
             program.end().constData());
    QVERIFY(sendAll(client.get(), "after\n"));
    QVERIFY(waitFor([&] { return contents(path).endsWith(" : after\n"); }, 10000));
    QVERIFY(contents(rotated).endsWith(" : before\n"));
    QVERIFY2(program.running(), program.end().constData());
}

QTEST_MAIN(TestProcess)
#include "tst_process.moc"
