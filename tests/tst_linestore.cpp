// A log's lines beyond its memory: kept in its file and read back whole,
// with the times they came; shown with those times; and what the log gives
// up when the disk has no room, in this process and in children with a
// file-size or an address-space limit.

#include "fixtures.h"
#include "logview.h"
#include "logviewtesting.h"
#include "sentline.h"
#include "showntext.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <limits>
#include <optional>

using namespace support;

namespace {

// Small enough that a few hundred short lines reach the file (4 KiB chunks).
constexpr size_t tinyBudget = size_t(32) << 10;

// A line of `size` bytes that says which it is, of every byte value but LF.
QByteArray lineOf(qint64 n, int size)
{
    static const QByteArray pattern = [] {
        QByteArray out;
        for (int k = 0; k < 10500; ++k)
            out += char(k % 255 + 1 == '\n' ? 'n' : k % 255 + 1);
        return out;
    }();
    const QByteArray number = QByteArray::number(n).rightJustified(8, '0') + ' ';
    return (number + pattern.mid(n % 255, std::max(0, size - 9))).left(size);
}

void append(LogView &view, const QByteArray &bytes, qint64 ms)
{
    view.appendLine(std::string_view(bytes.constData(), size_t(bytes.size())), ms);
}

QByteArray bytesOf(const LogView &view, qsizetype i)
{
    const std::string_view bytes = view.line(i);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// As a clock shows it: an independent reckoning of the view's time format.
QString clockText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

const QRegularExpression givenUpLine(QStringLiteral(R"(^older lines given up: no room on disk \((\d+) lines\)$)"));

// Fills a log whose file will not take all of 4,000 lines of 200 bytes.
// Checks that it lives, that what it keeps is the newest lines in order,
// whole, and that each time it gives up lines it says so, with how many it
// has given up in all (earlier notices among them). "" when all holds,
// else what did not.
QString fillBeyondTheDisk(LogView &view)
{
    logview::testing::setMemoryBudget(view, tinyBudget);
    constexpr int total = 4000;
    // Times as lines come, near the notices' own: a chunk holds both.
    const qint64 base = QDateTime::currentMSecsSinceEpoch();
    qsizetype noticesSaid = 0;
    qsizetype givenUp = 0;
    for (int n = 0; n < total; ++n) {
        const qsizetype before = view.lineCount();
        append(view, lineOf(n, 200), base + n);
        const QString last = view.lineText(view.lineCount() - 1);
        if (const QRegularExpressionMatch said = givenUpLine.match(last); said.hasMatch()) {
            // Given up just now: the notice follows the new line.
            givenUp += before + 1 - (view.lineCount() - 1);
            if (said.captured(1).toLongLong() != givenUp)
                return QStringLiteral("\"%1\" for %2 lines").arg(last).arg(givenUp);
            ++noticesSaid;
        } else if (view.lineCount() != before + 1) {
            return QStringLiteral("%1 lines after line %2, with no notice").arg(view.lineCount()).arg(n);
        }
    }
    if (noticesSaid < 2)
        return QStringLiteral("%1 notices of lines given up").arg(noticesSaid);
    // The kept lines but the notices are the newest, in order.
    qint64 expected = total - 1;
    for (qsizetype i = view.lineCount() - 1; i >= 0; --i) {
        if (givenUpLine.match(view.lineText(i)).hasMatch())
            continue;
        if (bytesOf(view, i) != lineOf(expected, 200) || view.arrivalMs(i) != base + expected)
            return QStringLiteral("line %1 is not line %2").arg(i).arg(expected);
        --expected;
    }
    if (expected < 0 || view.lineCount() < 50)
        return QStringLiteral("%1 lines kept").arg(view.lineCount());
    return {};
}

// A tmpfs of `bytes` mounted on `folder` while it lives, if this process may.
class SmallDisk {
public:
    SmallDisk(const QString &folder, qint64 bytes) : folder_(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(SmallDisk)
    bool mounted() const { return mounted_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// This test program run again as a child, offscreen like the parent, to its
// end: what it printed.
QString runChild(const QStringList &arguments, int ms)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(ms))
        return QStringLiteral("still running");
    if (child.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("ended by a signal");
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

}  // namespace

class TestLineStore : public QObject {
    Q_OBJECT

private slots:
    void keepsEveryLineAcrossMemoryAndFile_data();
    void keepsEveryLineAcrossMemoryAndFile();
    void selectionAndCopySpanMemoryAndFile_data();
    void selectionAndCopySpanMemoryAndFile();
    void cutsTypedTextBackIntoMemory();
    void arrivalTimesShownAndCopied_data();
    void arrivalTimesShownAndCopied();
    void timesShownAndCopiedAcrossMemoryAndFile_data();
    void timesShownAndCopiedAcrossMemoryAndFile();
    void withoutATimeALineTakesNow();
    void typedTextStaysWhenTimesAreShown();
    void diskFullGivesUpTheOldestLines_data();
    void diskFullGivesUpTheOldestLines();
    void givingUpMovesTheViewAndSelection();
    void cacheFolderWithoutRoomGivesWayToTheTemporaryOne_data();
    void cacheFolderWithoutRoomGivesWayToTheTemporaryOne();
    void livesWithLittleAddressSpace();
};

void TestLineStore::keepsEveryLineAcrossMemoryAndFile_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<qint64>("msStep");
    QList<int> every;
    for (int size = 0; size <= 9998; size += 97)
        every << size;
    every << 9998 << 4096 << 4095 << 4097 << 0;
    QTest::newRow("every size up to 9,998 bytes") << every << qint64(1);
    QTest::newRow("short lines") << QList<int>(3000, 60) << qint64(3);
    // More lines than bytes: a chunk is full by its lines' count too.
    QTest::newRow("empty lines") << QList<int>(6000, 0) << qint64(0);
    // Farther apart than a chunk's time offsets reach (three days): each a chunk of its own.
    QTest::newRow("times weeks apart") << QList<int>(400, 30) << qint64(40) * 24 * 3600 * 1000;
    QTest::newRow("times days apart") << QList<int>(400, 30) << qint64(4) * 24 * 3600 * 1000;
    QTest::newRow("times a day apart") << QList<int>(400, 30) << qint64(24) * 3600 * 1000;
    QTest::newRow("times going back") << QList<int>(2000, 50) << qint64(-5);
}

void TestLineStore::keepsEveryLineAcrossMemoryAndFile()
{
    QFETCH(QList<int>, sizes);
    QFETCH(qint64, msStep);
    LogView view;
    logview::testing::setMemoryBudget(view, tinyBudget);
    const qint64 first = 1'765'000'000'123;
    // Twice over, the second time after a few lines fewer so their sizes
    // meet other chunk ends.
    QList<int> all = sizes + sizes.mid(3);
    for (qsizetype n = 0; n < all.size(); ++n)
        append(view, lineOf(n, all[n]), first + n * msStep);
    QCOMPARE(view.lineCount(), all.size());
    QVERIFY(logview::testing::linesOnFile(view) > all.size() / 2);
    // In order, then from the end back, then leaping: chunks read back and let go.
    const auto check = [&](qsizetype n) {
        QCOMPARE(bytesOf(view, n), lineOf(n, all[n]));
        QCOMPARE(view.arrivalMs(n), first + n * msStep);
    };
    for (qsizetype n = 0; n < all.size(); ++n)
        check(n);
    for (qsizetype n = all.size() - 1; n >= 0; --n)
        check(n);
    for (qsizetype n = 0, step = 0; step < all.size(); ++step, n = (n + 7919) % all.size())
        check(n);
}

void TestLineStore::selectionAndCopySpanMemoryAndFile_data()
{
    QTest::addColumn<bool>("times");
    QTest::newRow("times not shown") << false;
    QTest::newRow("times shown") << true;
}

void TestLineStore::selectionAndCopySpanMemoryAndFile()
{
    QFETCH(bool, times);
    LogView view;
    logview::testing::setMemoryBudget(view, tinyBudget);
    view.setShowArrivalTimes(times);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QStringList expected;
    for (int n = 0; n < 5000; ++n) {
        const QByteArray bytes = lineOf(n, 20 + n % 150);
        const qint64 ms = 1'765'000'000'000 + n * 37;
        append(view, bytes, ms);
        expected << (times ? clockText(ms) + ' ' : QString()) + text::ShownText({bytes.constData(), size_t(bytes.size())});
    }
    const qsizetype onFile = logview::testing::linesOnFile(view);
    QVERIFY(onFile > 1000 && onFile < view.lineCount());

    view.selectAll();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected.join('\n'));
    // From the middle of a line on file to the middle of one in memory.
    const LogView::Position from{onFile - 700, 5};
    const LogView::Position to{onFile + 20, 9};
    QString between = expected.mid(from.line, to.line - from.line + 1).join('\n');
    between.chop(expected[to.line].size() - to.column);
    QCOMPARE(view.textBetween(from, to), between.mid(from.column));

    // To the start and back: each shows its lines, read back as drawn.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(view.topRow(), LogView::Row{}, 5000);
    QCOMPARE(view.lineText(0), expected[0]);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(view.followsEnd(), 5000);
    QCOMPARE(view.lineText(view.lineCount() - 1), expected.last());
}

// The operator's text, more lines than memory holds, goes: the log's own
// lines before it stay as they were, and the next comes after them.
void TestLineStore::cutsTypedTextBackIntoMemory()
{
    LogView view;
    logview::testing::setMemoryBudget(view, tinyBudget);
    view.setReadOnly(false);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    int logged = 0;  // their characters, lines joined by '\n', as a screen reader counts
    for (int n = 0; n < 100; ++n) {
        append(view, lineOf(n, 40), n);
        logged += int(view.lineText(n).size()) + (n > 0);
    }
    QGuiApplication::clipboard()->setText(QString("typed\n").repeated(20000));
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(view.lineCount(), 100 + 20000);
    QVERIFY(logview::testing::linesOnFile(view) > 100);

    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    text->setSelection(0, logged, text->characterCount());
    view.deleteSelection();
    QCOMPARE(view.lineCount(), 100);
    for (int n = 0; n < 100; ++n)
        QCOMPARE(bytesOf(view, n), lineOf(n, 40));
    QCOMPARE(view.lineText(99), text::ShownText(view.line(99)));
    append(view, "after", 100);
    QCOMPARE(bytesOf(view, 100), QByteArray("after"));
    QCOMPARE(bytesOf(view, 98), lineOf(98, 40));
}

void TestLineStore::arrivalTimesShownAndCopied_data()
{
    QTest::addColumn<bool>("times");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("shown");
    const qint64 noon = QDateTime(QDate(2026, 3, 14), QTime(12, 34, 56, 789)).toMSecsSinceEpoch();
    const qint64 midnight = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    QTest::newRow("off") << false << noon << "a line";
    QTest::newRow("on") << true << noon << "12:34:56.789 a line";
    QTest::newRow("on, at midnight") << true << midnight << "00:00:00.000 a line";
    QTest::newRow("on, a millisecond before") << true << midnight - 1 << "23:59:59.999 a line";
    QTest::newRow("on, before 1970") << true << qint64(-1) << clockText(-1) + " a line";
}

void TestLineStore::arrivalTimesShownAndCopied()
{
    QFETCH(bool, times);
    QFETCH(qint64, ms);
    QFETCH(QString, shown);
    LogView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    append(view, "first", ms - 1000);
    append(view, "a line", ms);
    // Turned on or off with a selection in the text: it stays on the same characters.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), QString("line"));
    view.setShowArrivalTimes(times);
    QCOMPARE(view.showsArrivalTimes(), times);
    QCOMPARE(view.selectedText(), QString("line"));
    QCOMPARE(view.arrivalMs(1), ms);
    QCOMPARE(view.lineText(1), shown);
    view.selectAll();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text().section('\n', 1), shown);
    // Laid out as shown: the end of the log is after the time.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), shown);
}

void TestLineStore::timesShownAndCopiedAcrossMemoryAndFile_data()
{
    QTest::addColumn<int>("mode");     // text::TimesShown
    QTest::addColumn<QString>("first");  // the first line as shown
    QTest::addColumn<QString>("later");  // each later one, %1 its number
    QTest::newRow("off") << int(text::TimesShown::off) << "line 0" << "line %1";
    QTest::newRow("since the line before") << int(text::TimesShown::sinceBefore) << "          +- line 0"
                                           << "      +25 ms line %1";
    QTest::newRow("since the last send") << int(text::TimesShown::sinceSent) << "          +- line 0"
                                         << "    +%2 ms line %1";
}

// The time since the last send is kept with each line, in memory and on
// file alike; each time is as wide as an arrival time, so that a choice
// made with a selection keeps it on the same characters.
void TestLineStore::timesShownAndCopiedAcrossMemoryAndFile()
{
    QFETCH(int, mode);
    QFETCH(QString, first);
    QFETCH(QString, later);
    LogView view;
    logview::testing::setMemoryBudget(view, tinyBudget);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    constexpr int count = 2000;
    const qint64 base = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const std::string text = "line " + std::to_string(i);
        view.appendLine(text, base + 25 * i, LineEnd::lf, i == 0 ? text::noSince : 1000 + i);
    }
    QVERIFY(logview::testing::linesOnFile(view) > 0);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), QString("1999"));
    view.setTimesShown(text::TimesShown::arrival);
    view.setTimesShown(text::TimesShown(mode));
    QCOMPARE(view.selectedText(), QString("1999"));
    QCOMPARE(view.showsArrivalTimes(), false);
    QCOMPARE(view.lineText(0), first);
    for (int i : {1, 2, 999, count - 1}) {
        QCOMPARE(view.sinceSentMs(i), 1000 + i);
        QCOMPARE(view.lineText(i), QString(later).replace("%1", QString::number(i)).replace("%2", QString::number(1000 + i)));
    }
    view.selectAll();
    view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text().section('\n', 0, 0), first);
}

void TestLineStore::withoutATimeALineTakesNow()
{
    LogView view;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    view.appendLine("now");
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(view.arrivalMs(0) >= before && view.arrivalMs(0) <= after);
}

// The status log: what the operator typed after the last line stays, and
// stays theirs to edit, as the times come and go.
void TestLineStore::typedTextStaysWhenTimesAreShown()
{
    LogView view;
    view.setReadOnly(false);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    const qint64 ms = QDateTime(QDate(2026, 3, 14), QTime(8, 9, 10, 11)).toMSecsSinceEpoch();
    append(view, "logged", ms);
    QTest::keyClicks(&view, "xy");
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, "z");
    QCOMPARE(lines(&view), QStringList({"loggedxy", "z"}));
    view.setShowArrivalTimes(true);
    QCOMPARE(lines(&view), QStringList({"08:09:10.011 loggedxy", "z"}));
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace);  // nothing more of the operator's
    QCOMPARE(lines(&view), QStringList({"08:09:10.011 logged"}));
    QTest::keyClicks(&view, "w");
    view.setShowArrivalTimes(false);
    QCOMPARE(lines(&view), QStringList({"loggedw"}));
    append(view, "next", ms + 1);
    QCOMPARE(lines(&view), QStringList({"loggedw", "next"}));
}

void TestLineStore::diskFullGivesUpTheOldestLines_data()
{
    QTest::addColumn<QString>("disk");
    QTest::newRow("less room than the reserve") << "reserve";
    QTest::newRow("a file-size limit (EFBIG)") << "fsize";
    QTest::newRow("a full filesystem (ENOSPC)") << "tmpfs";
}

void TestLineStore::diskFullGivesUpTheOldestLines()
{
    QFETCH(QString, disk);
    if (disk == "fsize") {
        QCOMPARE(runChild({"--fsize-child"}, 60000), QString("ok"));
        return;
    }
    LogView view;
    QTemporaryDir folder;
    std::optional<SmallDisk> small;
    if (disk == "tmpfs") {
        small.emplace(folder.path(), 256 << 10);
        if (!small->mounted())
            QSKIP("no tmpfs may be mounted here: the file-size limit stands for it");
        logview::testing::setFileFolder(view, folder.path());
        logview::testing::setDiskReserve(view, 0);
    } else {
        logview::testing::setDiskReserve(view, std::numeric_limits<std::uint64_t>::max());
    }
    QCOMPARE(fillBeyondTheDisk(view), QString());
}

// What the view shows and has selected moves with the lines it keeps, and
// it says so each time it gives up more while the disk stays full, the
// newest notice always among the lines kept; with room again, lines go to
// the file again.
void TestLineStore::givingUpMovesTheViewAndSelection()
{
    LogView view;
    logview::testing::setMemoryBudget(view, tinyBudget);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    int said = 0;
    connect(&view, &LogView::lineAppended, this, [&](qsizetype i) {
        said += givenUpLine.match(view.lineText(i)).hasMatch();
    });
    int n = 0;
    for (; n < 1000; ++n)
        append(view, lineOf(n, 100), n);
    QVERIFY(logview::testing::linesOnFile(view) > 0);
    // Scrolled up a row from the end, three characters selected a few rows up.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    for (int k = 0; k < 5; ++k)
        QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Up, Qt::ControlModifier);
    for (int k = 0; k < 3; ++k)
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!view.followsEnd(), 5000);
    const LogView::Row top = view.topRow();
    const QByteArray topBytes = bytesOf(view, top.line);
    const QString selected = view.selectedText();
    QCOMPARE(selected.size(), 3);

    logview::testing::setDiskReserve(view, std::numeric_limits<std::uint64_t>::max());
    const qsizetype before = view.lineCount();
    const int first = n;
    while (view.lineCount() > before - 100 && n < first + 100000) {
        append(view, lineOf(n, 100), n);
        ++n;
    }
    const qsizetype gone = before + (n - first) - (view.lineCount() - 1);
    QVERIFY(gone > 0);
    QCOMPARE(view.lineText(view.lineCount() - 1), QString("older lines given up: no room on disk (%1 lines)").arg(gone));
    QCOMPARE(said, 1);
    QCOMPARE(view.topRow().line, top.line - gone);
    QCOMPARE(bytesOf(view, view.topRow().line), topBytes);
    QCOMPARE(view.selectedText(), selected);
    QVERIFY(!view.followsEnd());

    // More given up while it stays full: said again each time, counting
    // every line given up (the notices before among them).
    for (int k = 0; k < 2000; ++k, ++n)
        append(view, lineOf(n, 100), n);
    QVERIFY(view.lineCount() < 1000);
    QVERIFY(said > 1);
    qsizetype newest = view.lineCount() - 1;
    while (newest >= 0 && !givenUpLine.match(view.lineText(newest)).hasMatch())
        --newest;
    QVERIFY(newest >= 0);
    QCOMPARE(givenUpLine.match(view.lineText(newest)).captured(1).toLongLong(), qint64(n + said - view.lineCount()));
    const qsizetype lastLine = newest == view.lineCount() - 1 ? newest - 1 : view.lineCount() - 1;
    QCOMPARE(bytesOf(view, lastLine), lineOf(n - 1, 100));

    // Room again: lines go to the file again, none given up.
    logview::testing::setDiskReserve(view, 0);
    const qsizetype kept = view.lineCount();
    const int saidWhileFull = said;
    for (int k = 0; k < 2000; ++k, ++n)
        append(view, lineOf(n, 100), n);
    QCOMPARE(view.lineCount(), kept + 2000);
    QVERIFY(logview::testing::linesOnFile(view) > 0);
    QCOMPARE(said, saidWhileFull);
}

void TestLineStore::cacheFolderWithoutRoomGivesWayToTheTemporaryOne_data()
{
    QTest::addColumn<QString>("cache");
    QTest::newRow("a cache folder with too little room (a tmpfs of 256 KiB)") << "small";
    QTest::newRow("a cache folder that cannot be made") << "unmade";
}

// The lines go to a file in the temporary folder, and none is given up,
// when the cache folder has no room for them (less than the disk reserve
// beside them) or cannot be made.
void TestLineStore::cacheFolderWithoutRoomGivesWayToTheTemporaryOne()
{
    QFETCH(QString, cache);
    QTemporaryDir cacheParent;
    QTemporaryDir temporary;
    QString cacheFolder = cacheParent.path();
    std::optional<SmallDisk> small;
    if (cache == "small") {
        small.emplace(cacheFolder, 256 << 10);
        if (!small->mounted())
            QSKIP("no tmpfs may be mounted here");
    } else {
        QFile file(cacheParent.filePath("a file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        cacheFolder = file.fileName() + "/cache";
    }
    LogView view;
    logview::testing::setMemoryBudget(view, tinyBudget);
    logview::testing::setFileFolders(view, {cacheFolder, temporary.path()});
    logview::testing::setDiskReserve(view, std::uint64_t(1) << 20);
    int said = 0;
    connect(&view, &LogView::lineAppended, this, [&](qsizetype i) {
        said += view.lineText(i).startsWith("older lines given up");
    });
    constexpr int total = 4000;  // 800 KB, beyond the small folder
    for (int n = 0; n < total; ++n)
        append(view, lineOf(n, 200), n);
    QCOMPARE(said, 0);
    QCOMPARE(view.lineCount(), total);
    QVERIFY(logview::testing::linesOnFile(view) > total / 2);
    QCOMPARE(bytesOf(view, 0), lineOf(0, 200));
    QCOMPARE(bytesOf(view, total - 1), lineOf(total - 1, 200));
}

// With an address space of 600 MB the log takes several times that in
// lines, and every one is still there.
void TestLineStore::livesWithLittleAddressSpace()
{
#ifdef LINESERVER_SANITIZE_ADDRESS
    QSKIP("needs an address-space limit, which AddressSanitizer cannot run under");
#endif
    QCOMPARE(runChild({"--memory-child"}, 240000), QString("ok"));
}

// Run as a child: fills a log whose file may not grow beyond 256 KiB.
static int fsizeChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    const rlimit limit{256 << 10, 256 << 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    LogView view;
    const QString failed = fillBeyondTheDisk(view);
    std::printf("%s\n", failed.isEmpty() ? "ok" : qPrintable(failed));
    return 0;
}

// Run as a child: 1.5 GB of lines of every size to 9,998 bytes into a log at
// its default settings, the process limited to 600 MB of address space.
static int memoryChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    const rlimit limit{size_t(600) << 20, size_t(600) << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    LogView view;
    qint64 bytes = 0;
    qint64 n = 0;
    for (; bytes < (qint64(3) << 29); ++n) {
        const int size = int(n * 7919 % 9999);
        append(view, lineOf(n, size), n);
        bytes += size;
    }
    const bool whole = view.lineCount() == n && bytesOf(view, 0) == lineOf(0, 0) &&
                       bytesOf(view, n / 2) == lineOf(n / 2, int(n / 2 * 7919 % 9999)) &&
                       bytesOf(view, n - 1) == lineOf(n - 1, int((n - 1) * 7919 % 9999)) && view.arrivalMs(n / 3) == n / 3;
    std::printf("%s\n", whole ? "ok" : qPrintable(QString("%1 of %2 lines kept").arg(view.lineCount()).arg(n)));
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--fsize-child") == 0)
        return fsizeChild(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--memory-child") == 0)
        return memoryChild(argc, argv);
    QApplication app(argc, argv);
    TestLineStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linestore.moc"
