// Where a TLS listener's certificate comes from: the one made and kept in
// the data folder, the files the command line names (a file that will not
// do ends the start with status 2), and File > TLS in the real window, which
// applies to the next start of listening.

#include "display.h"
#include "fixtures.h"
#include "formwindow.h"
#include "menus.h"
#include "support/loopback.h"
#include "support/tlsclient.h"
#include "support/waitfor.h"
#include "tls.h"
#include "tlsmenu.h"
#include "Unit1.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace support;

namespace {

// A program that cannot be started, runs past 20 seconds or ends with another status than 0 gives
// an empty string, so the failure shows where the caller looks for its text. Output is trimmed of
// the newline at its end.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// A file that cannot be opened reads as empty, just like a file with nothing in it. A test that
// compares two readings has to check first that there was something to read.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat st {};
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100600 for a plain file becomes 0600. A path that cannot be looked up gives -1, which
    // equals no mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// When no context can be built from the files, the error text comes back in place of the
// fingerprint. Two failures could therefore compare equal, which is why the callers also check the
// length or compare with a line from the window.
std::string fingerprintOf(const tls::Credentials &credentials)
{
    std::string error;
    const auto context = tls::MakeContext(credentials, error);
    return context ? tls::Fingerprint(*context) : error;
}

QString hostName()
{
    // Zeroed, and offered to gethostname one byte short, so the name still ends in a NUL when it
    // had to be cut.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return QString::fromLocal8Bit(name);
}

// The program run to its end with a platform that does not exist, its
// kept certificate under `dataHome`: a start that got past the TLS options
// says that it can open no window.
struct ProgramRun {
    // The constructor blocks until the program ends or 20 seconds are over; the fields are filled
    // by the time it returns.
    ProgramRun(const QStringList &arguments, const QString &dataHome)
    {
        QProcess program;
        // The rest of the environment is passed on, since the program may need it to start; only
        // the two variables below differ.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        // Keeps the run away from the user's own data folder: the certificate lands in
        // lineserver/lineserver under this one.
        env.insert("XDG_DATA_HOME", dataHome);
        program.setProcessEnvironment(env);
        program.start(LINESERVER_PROGRAM, arguments);
        // False after a timeout as well as after a crash. The status means something only when
        // this is true.
        finished = program.waitForFinished(20000) && program.exitStatus() == QProcess::NormalExit;
        status = program.exitCode();
        err = QString::fromLocal8Bit(program.readAllStandardError());
    }
    bool finished = false;
    int status = -1;
    QString err;
};

}  // namespace

class TestTlsStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keptCertificateIsMadeOnceAndKept();
    void theCommandLinesFiles_data();
    void theCommandLinesFiles();
    void theKeptCertificateOutlivesARun();
    void theMenuChoiceAppliesToTheNextStart();
    void aChoiceThatCannotBeMadeIsSaid();

private:
    // The folder is removed with this object, and the credentials below hold paths into it, so
    // they are good only as long as it lives.
    QTemporaryDir files_;
    tls::Credentials good_, other_;
};

void TestTlsStart::initTestCase()
{
    QVERIFY(files_.isValid());
    std::string error;
    QVERIFY2(tls::KeepSelfSigned(files_.filePath("good").toStdString(), good_, error), error.c_str());
    // A second certificate with its own key, so that a sound key can be paired with a certificate
    // it does not belong to.
    QVERIFY2(tls::KeepSelfSigned(files_.filePath("other").toStdString(), other_, error), error.c_str());
    QFile garbage(files_.filePath("garbage.pem"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a certificate\n");
    // Opened only so that it exists: a plain file standing where the program wants a folder.
    QFile notAFolder(files_.filePath("plain file"));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
}

void TestTlsStart::keptCertificateIsMadeOnceAndKept()
{
    QTemporaryDir data;
    // Neither of the two levels exists yet, so the call has to make both.
    const QString folder = data.filePath("lineserver/lineserver");
    tls::Credentials first;
    std::string error;
    QVERIFY2(tls::KeepSelfSigned(folder.toStdString(), first, error), error.c_str());
    QCOMPARE(QString::fromStdString(first.certificate), folder + "/cert.pem");
    QCOMPARE(QString::fromStdString(first.key), folder + "/key.pem");
    // The key is the user's alone, and so is its folder.
    QCOMPARE(modeOf(folder + "/key.pem"), 0600);
    QCOMPARE(modeOf(folder), 0700);
    const QString subject = run("openssl", {"x509", "-noout", "-subject", "-ext", "subjectAltName", "-in",
                                            folder + "/cert.pem"});
    QVERIFY2(subject.contains("subject=CN = " + hostName()), qPrintable(subject));
    // openssl writes ::1 out in full, hence the eight groups.
    QVERIFY2(subject.contains("DNS:localhost, IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1"), qPrintable(subject));
    QVERIFY(run("openssl", {"pkey", "-noout", "-text", "-in", folder + "/key.pem"}).contains("NIST CURVE: P-256"));

    // Found again, not made again: a client that pinned it still may.
    const QByteArray made = contents(folder + "/cert.pem");
    const std::string fingerprint = fingerprintOf(first);
    // A SHA-256 fingerprint is 32 bytes, each two hex digits, with 31 colons between: 64 + 31 =
    // 95. The length also tells it from an error text.
    QCOMPARE(fingerprint.size(), size_t(95));
    tls::Credentials again;
    QVERIFY(tls::KeepSelfSigned(folder.toStdString(), again, error));
    // The bytes are compared, not just the fingerprint, so rewriting the file would be noticed
    // too.
    QCOMPARE(contents(folder + "/cert.pem"), made);
    QCOMPARE(fingerprintOf(again), fingerprint);

    // Half of it gone (a run that stopped while making it): made anew.
    QVERIFY(QFile::remove(folder + "/cert.pem"));
    QVERIFY(tls::KeepSelfSigned(folder.toStdString(), again, error));
    QVERIFY(contents(folder + "/cert.pem") != made);
    QVERIFY(fingerprintOf(again) != fingerprint);
    // Without this, an error text would pass the check above as a different fingerprint.
    QCOMPARE(fingerprintOf(again).size(), size_t(95));
}

void TestTlsStart::theCommandLinesFiles_data()
{
    // %good, %other: the folders of two certificates with their keys; %f: the
    // folder of the other files. Empty `said`: the start goes on.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("dataHome");  // under %f
    QTest::addColumn<QString>("said");      // on standard error, after "lineserver: "
    QTest::newRow("given, and good") << QStringList{"--tls", "--cert", "%good/cert.pem", "--key", "%good/key.pem"}
                                     << "data" << "";
    QTest::newRow("given without --tls, for the menu")
        << QStringList{"--cert", "%good/cert.pem", "--key", "%good/key.pem"} << "data" << "";
    QTest::newRow("certificate not there") << QStringList{"--tls", "--cert", "%f/none.pem", "--key", "%good/key.pem"}
                                           << "data" << "%f/none.pem: No such file or directory";
    QTest::newRow("certificate not PEM") << QStringList{"--tls", "--cert", "%f/garbage.pem", "--key", "%good/key.pem"}
                                         << "data" << "%f/garbage.pem: no start line";
    QTest::newRow("key not there") << QStringList{"--tls", "--cert", "%good/cert.pem", "--key", "%f/none.pem"} << "data"
                                   << "%f/none.pem: No such file or directory";
    // Each file is sound by itself; only the pair is wrong, so this has to be caught after both
    // are read.
    QTest::newRow("key of another certificate")
        << QStringList{"--tls", "--cert", "%good/cert.pem", "--key", "%other/key.pem"} << "data"
        << "%other/key.pem: does not match the certificate in %good/cert.pem";
    QTest::newRow("client CA not PEM") << QStringList{"--tls", "--tls-ca", "%f/garbage.pem"} << "data"
                                       << "%f/garbage.pem: no certificate or crl found";
    QTest::newRow("certificate without its key") << QStringList{"--tls", "--cert", "%good/cert.pem"} << "data"
                                                 << "--cert and --key go together";
    // The data folder is a plain file here, so making lineserver beneath it fails with the
    // system's "Not a directory".
    QTest::newRow("the kept one's folder cannot be made")
        << QStringList{"--tls"} << "plain file" << "%f/plain file/lineserver: Not a directory";
}

void TestTlsStart::theCommandLinesFiles()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, dataHome);
    QFETCH(QString, said);
    // Takes its text by value because replace() changes the string in place.
    const auto paths = [&](QString text) {
        return text.replace("%good", files_.filePath("good"))
            .replace("%other", files_.filePath("other"))
            .replace("%f", files_.path());
    };
    for (QString &a : arguments)
        a = paths(a);
    const ProgramRun r(arguments, files_.filePath(dataHome));
    QVERIFY(r.finished);
    // Status 2 is expected in every row, for a missing window as for a bad file, so only the text
    // on standard error tells the two apart.
    QCOMPARE(r.status, 2);
    if (said.isEmpty())
        QVERIFY2(r.err.contains("cannot open the window"), qPrintable(r.err));
    else
        QVERIFY2(r.err.startsWith("lineserver: " + paths(said) + "\n"), qPrintable(r.err));
}

void TestTlsStart::theKeptCertificateOutlivesARun()
{
    QTemporaryDir data;
    const QString cert = data.filePath("lineserver/lineserver/cert.pem");
    const ProgramRun first({"--tls"}, data.path());
    QVERIFY2(first.err.contains("cannot open the window"), qPrintable(first.err));
    const QByteArray made = contents(cert);
    // Were the file missing, both readings would be empty and the comparison at the end would pass
    // for nothing.
    QVERIFY(!made.isEmpty());
    QCOMPARE(modeOf(data.filePath("lineserver/lineserver/key.pem")), 0600);
    const ProgramRun second({"--tls"}, data.path());
    QVERIFY2(second.err.contains("cannot open the window"), qPrintable(second.err));
    QCOMPARE(contents(cert), made);
}

void TestTlsStart::theMenuChoiceAppliesToTheNextStart()
{
    ShownForm w(false);
    TForm1 &form = w.form;
    QAction *item = form.menus.tls->item();
    // The ampersand marks the menu's shortcut letter and is no part of the name.
    QCOMPARE(item->text().remove('&'), QString("TLS"));
    QVERIFY(item->isCheckable());
    QVERIFY(!item->isChecked());
    QVERIFY(form.menus.file->actions().contains(item));
    // Clicks the start button and looks only at the lines this click added. Gives the socket
    // number from the first of them, or -1 if it is not the expected line, and the third. value()
    // yields an empty string for a line that is not there.
    const auto start = [&] {
        const int before = int(lines(form.Memo3).size());
        // Port 0 lets the system pick a free port; the real one is asked of the socket further
        // down.
        form.Edit1->setText("0");
        form.Button1->click();
        const QStringList now = lines(form.Memo3).mid(before);
        static const QRegularExpression made("^listen socket (\\d+) is made\\.$");
        const auto m = made.match(now.value(0));
        // The port line comes between.
        return std::pair(m.hasMatch() ? m.captured(1).toInt() : -1, now.value(2));
    };
    // With nothing chosen: plain TCP, as the start button always listened.
    const auto [plain, plainNext] = start();
    QVERIFY(plain != -1);
    QVERIFY(!plainNext.contains("TLS"));

    // Only sets which files are meant; the item stays unchecked until it is triggered.
    form.menus.tls->use(false, good_, nullptr);
    item->trigger();
    QVERIFY(item->isChecked());
    const auto [secured, fingerprint] = start();
    QVERIFY(secured != -1);
    // Computed from the files themselves, so the line in the window is tied to this very
    // certificate.
    QCOMPARE(fingerprint, QString("listen socket %1 speaks TLS: sha256 Fingerprint=%2")
                              .arg(secured)
                              .arg(QString::fromStdString(fingerprintOf(good_))));
    std::atomic<bool> done{false};
    std::unique_ptr<TlsClient> client;
    const int port = localPort(secured);
    // The client connects from a thread of its own, leaving this one, where the listener was
    // started, free to wait.
    std::thread handshake([&] {
        client = std::make_unique<TlsClient>(port);
        done = true;
    });
    waitFor([&] { return done.load(); });
    // The client pointer is written by the other thread, so it is read only after the join.
    handshake.join();
    QVERIFY2(client->ok(), client->error().c_str());

    item->trigger();
    QVERIFY(!item->isChecked());
    const auto [plainAgain, next] = start();
    QVERIFY(plainAgain != -1);
    QVERIFY(!next.contains("TLS"));
}

void TestTlsStart::aChoiceThatCannotBeMadeIsSaid()
{
    ShownForm w(false);
    TForm1 &form = w.form;
    const QString missing = files_.filePath("none.pem");
    // The key is a good one, so the missing certificate is the only thing that can be complained
    // of.
    const tls::Credentials wrong{missing.toStdString(), good_.key, {}};
    const QString said = missing + ": No such file or directory";
    // Said when chosen, and not chosen.
    form.menus.tls->use(false, wrong, nullptr);
    form.menus.tls->item()->trigger();
    QVERIFY(!form.menus.tls->item()->isChecked());
    QCOMPARE(lines(form.Memo3).value(0), said);
    // Chosen all the same (the command line may), the start says it again.
    form.menus.tls->use(true, wrong, nullptr);
    form.Edit1->setText("0");
    form.Button1->click();
    // The first line is left over from the refused choice. The rest must be exactly these two, so
    // no listening socket was made: the start does not fall back to plain TCP.
    QCOMPARE(lines(form.Memo3).mid(1), (QStringList{said, "Cannot construct server"}));
}

// The tests show real windows, so they need the full application object that this macro makes.
QTEST_MAIN(TestTlsStart)
#include "tst_tlsstart.moc"
