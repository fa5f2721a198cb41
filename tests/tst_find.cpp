// Find, filter, save and clear in the logs, on the real window: key presses
// on it, its context menus and dialogs as the operator meets them, real
// clients on 127.0.0.1, and real files.

#include "accessibility.h"
#include "announcer.h"
#include "arrivaltimes.h"
#include "display.h"
#include "findbar.h"
#include "finder.h"
#include "focusring.h"
#include "filteredlog.h"
#include "format.h"
#include "fixtures.h"
#include "formwindow.h"
#include "logcommands.h"
#include "linematch.h"
#include "logviewtesting.h"
#include "net.h"
#include "nettesting.h"
#include "receivedline.h"
#include "sentline.h"
#include "savejob.h"
#include "support/fd.h"
#include "support/loopback.h"
#include "support/traffic.h"
#include "support/waitfor.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QTest>

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <future>
#include <thread>

using namespace support;

namespace {

struct Window;
// What the operator does in a test that hears the news of it.
using Act = std::function<void(Window &, const QString &folder)>;

// The main window shown and active, and its find bar's controls.
struct Window : ActiveForm {
    FindBar *bar() const { return form.findChild<FindBar *>(); }
    QString count() const { return form.findChild<QLabel *>("findCount")->text(); }
    QString note() const { return form.findChild<QLabel *>("findNote")->text(); }
    QString filterNote() const { return form.findChild<QLabel *>("filterNote")->text(); }
    LogView *filtered() const { return form.findChild<LogView *>("filteredLog"); }
    const LogCommands &commands() const { return form.logCommands(); }
    void log(const std::string &line) { display::AppendLine(RecvMemo, line); }
};

// The tag as the log shows it, the number right-aligned in four columns: socket 7 and "n5" give "
// 7 : n5".
QString tagged(int socket, const QString &text)
{
    return QString("%1 : %2").arg(socket, 4).arg(text);
}

// The middle of line `line`'s first row on screen, in the log's viewport: a
// line of one row, counted from the top row, or the last line at the bottom
// of a log that follows its end.
QPoint pointOf(const LogView *log, qsizetype line)
{
    const int spacing = QFontMetrics(log->font()).lineSpacing();
    if (log->followsEnd() && line == log->lineCount() - 1 && log->topRow().line > 0)
        return {20, log->viewport()->height() - 4 - spacing / 2};
    const LogView::Row top = log->topRow();
    return {20, (top == LogView::Row{} ? 4 : 0) + int(spacing * (line - top.line)) + spacing / 2};
}

// Opens the log's context menu over line `line` and triggers its entry
// `text`; false when the menu has no such entry.
bool fromContextMenu(LogView *log, qsizetype line, const QString &text)
{
    const QPoint at = pointOf(log, line);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, log->viewport()->mapToGlobal(at));
    // Delivered at once, not queued: the menu has to be up when this returns, as the next line
    // looks for it.
    QApplication::sendEvent(log->viewport(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction *chosen = nullptr;
    // An entry's text can hold a shortcut after a tab and an ampersand for its mnemonic; both are
    // cut off, so callers give the plain words.
    for (QAction *action : menu->actions())
        if (action->text().section('\t', 0, 0).remove('&') == text)
            chosen = action;
    // The menu goes first, so that what the entry does, such as opening a dialog or moving the
    // focus, does not run under an open popup. The chosen action has to outlive the close.
    menu->close();
    if (chosen)
        chosen->trigger();
    return chosen != nullptr;
}

// The dialog of `Type` named `name` that the window has opened, once it has.
template <class Type>
Type *opened(const Window &w, const char *name)
{
    return shownChild<Type>(w.form, name);
}

// Answers the save dialogs: the choice of lines (empty: as offered) and
// of arrival times, then the file.
bool answerSave(Window &w, const QString &choice, const QString &path, bool times = false)
{
    auto *options = opened<QDialog>(w, "saveOptions");
    if (!options)
        return false;
    // Matched by how the button's text begins, so the button may say more after it. With an empty
    // choice the button the dialog has preset stays checked.
    for (QRadioButton *button : options->findChildren<QRadioButton *>())
        if (!choice.isEmpty() && button->text().startsWith(choice))
            button->setChecked(true);
    options->findChild<QCheckBox *>("saveTimes")->setChecked(times);
    // The file dialog comes after this one is accepted, so the order of the two steps is fixed.
    options->accept();
    auto *files = opened<QFileDialog>(w, "saveFile");
    if (!files)
        return false;
    files->selectFile(path);
    // QFileDialog makes accept() protected; called by name, the slot that QDialog declares is
    // found and leads to the override.
    QMetaObject::invokeMethod(files, "accept");  // as its Save button does
    return true;
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails rather
// than the read itself.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether no save is under way any more.
bool saveEnded(const Window &w)
{
    // The progress dialog stands for the running save: once it is gone the save has ended, well or
    // not. True at once if there is none, so call it after answerSave().
    return waitFor([&] { return !w.form.findChild<QProgressDialog *>("saveProgress"); }, 30000);
}

const std::vector<std::string> sample{
    "   7 : alpha beta",
    "   8 : Beta gamma",
    "   7 : delta BETA beta",
    "   9 : epsilon",
};

// The lines the save tests log, and when each came.
const std::vector<std::string> toSave{"   7 : alpha\xff\xfe beta", "   8 : gamma", "   7 : delta \xe2\x90\x80", "   9 : beta"};

QDateTime savedArrival(size_t i)
{
    return QDateTime(QDate(2026, 12, 15), QTime(10, int(i), 0, int(5 * i + 1)));
}

QByteArray stamp(const QDateTime &arrival)
{
    return arrival.time().toString("HH:mm:ss.zzz ").toLatin1();
}

// The longest the window's event loop went without a turn (a timer asks
// every 2 ms) until `done` held; -1 if it did not within `ms`.
qint64 longestStall(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(2);
    if (!waitFor(done, ms))
        return -1;
    return std::max(longest, clock.elapsed() - last);
}

// A line on which `(a+)+$` backtracks without end: a long run of a, then
// not the end.
std::string hostileLine(int socket)
{
    return text::Format("%4d : %s", socket, (std::string(990, 'a') + "b").c_str());
}

// Types `text` into the find bar, opened by its key, and waits until the
// search and the count are done.
void findByKeys(Window &w, const QString &text)
{
    w.key(QKeySequence(QKeySequence::Find)[0]);
    QTest::keyClicks(w.bar()->field(), text);
    QVERIFY(waitFor([&] { return !w.commands().finder->searching() && !w.count().endsWith(QStringLiteral("…")); },
                    5000));
}

// The last of the lines that the window's announcer spoke last.
QString lastSpoken(const Window &w)
{
    const auto *announcer = w.form.findChild<Announcer *>();
    return announcer ? announcer->spoken().split('\n').last() : QString();
}

}  // namespace

Q_DECLARE_METATYPE(Act)

class TestFind : public QObject {
    Q_OBJECT

private slots:
    void socketFilterTakesBothWays_data();
    void socketFilterTakesBothWays();
    void savesTheTimeShown_data();
    void savesTheTimeShown();
    void findsByKeys_data();
    void findsByKeys();
    void invalidPatternIsShownInTheBar();
    void hostilePatternLeavesTheWindowTurning_data();
    void hostilePatternLeavesTheWindowTurning();
    void patternTooComplexIsSaid_data();
    void patternTooComplexIsSaid();
    void findsLinesKeptOnFile();
    void countFollowsNewLinesAndMatchesAreMarked();
    void barTakesTheLogsBottomAndEscapeGivesTheFocusBack();
    void onlySocketWhileClientsSend();
    void narrowedLogGoesOnWhenOldLinesAreGivenUp();
    void onlyMatchingLines();
    void doubleClickOnSocketNumberChoosesIt_data();
    void doubleClickOnSocketNumberChoosesIt();
    void saves_data();
    void saves();
    void cancelledSaveLeavesNoFile();
    void failedSaveLeavesNoFile_data();
    void failedSaveLeavesNoFile();
    void clearWhileLinesArrive();
    void clearSaysItAndAsksAboveAScreenful_data();
    void clearSaysItAndAsksAboveAScreenful();
    void newsIsSpoken_data();
    void newsIsSpoken();
    void saveDialogOpensOnTheChoiceMade();
    void saveProgressIsTitledAndShownSparingly();
    void narrowedLogIsNamedAndShowAllKeepsTheFocus_data();
    void narrowedLogIsNamedAndShowAllKeepsTheFocus();
};

void TestFind::findsByKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("keys");  // n: Enter, p: Shift+Enter, N: F3, P: Shift+F3
    QTest::addColumn<int>("line");      // -1: nothing found
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("note");
    // Typing finds upward from the end of a log that follows it.
    QTest::newRow("typed: the last") << "beta" << false << false << "" << 2 << 18 << "beta" << "4 of 4" << "";
    // Typing has already chosen match 4, the last, so the next one is match 1.
    QTest::newRow("Enter wraps to the top") << "beta" << false << false << "n" << 0 << 13 << "beta" << "1 of 4"
                                            << "wrapped to the top";
    // The first Enter wraps to match 1, the second goes on to match 2: the note about wrapping is
    // gone again after a step that does not wrap.
    QTest::newRow("Enter twice") << "beta" << false << false << "nn" << 1 << 7 << "Beta" << "2 of 4" << "";
    QTest::newRow("Shift+Enter") << "beta" << false << false << "p" << 2 << 13 << "BETA" << "3 of 4" << "";
    QTest::newRow("F3 wraps") << "beta" << false << false << "N" << 0 << 13 << "beta" << "1 of 4"
                              << "wrapped to the top";
    // F3 wraps from match 4 to match 1, then Shift+F3 wraps back, and the note tells of the last
    // step.
    QTest::newRow("Shift+F3 wraps to the bottom") << "beta" << false << false << "NP" << 2 << 18 << "beta"
                                                  << "4 of 4" << "wrapped to the bottom";
    QTest::newRow("match case") << "Beta" << true << false << "" << 1 << 7 << "Beta" << "1 of 1" << "";
    // A lone match is its own next one; the selection stays and the note still tells of the wrap.
    QTest::newRow("match case, round to itself") << "Beta" << true << false << "n" << 1 << 7 << "Beta" << "1 of 1"
                                                 << "wrapped to the top";
    QTest::newRow("regex") << "b.ta$" << false << true << "" << 2 << 18 << "beta" << "2 of 2" << "";
    QTest::newRow("regex, next") << "b.ta$" << false << true << "n" << 0 << 13 << "beta" << "1 of 2"
                                 << "wrapped to the top";
    QTest::newRow("regex with case") << "^ +\\d+ : [A-Z]" << true << true << "" << 1 << 0 << "   8 : B" << "1 of 1"
                                     << "";
    QTest::newRow("not found") << "zeta" << false << false << "" << -1 << 0 << "" << "0 matches" << "not found";
    // The tag is part of the text searched, and without the regular expression option the
    // characters are taken as they are.
    QTest::newRow("socket tag, plain") << "8 : " << false << false << "" << 1 << 3 << "8 : " << "1 of 1" << "";
}

void TestFind::findsByKeys()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(QString, keys);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, selected);
    QFETCH(QString, count);
    QFETCH(QString, note);
    Window w;
    // Logged before the bar opens, so the log follows its end and the first match is looked for
    // from there.
    for (const std::string &l : sample)
        w.log(l);
    w.form.Memo2->setFocus();
    // The platform's own key for Find, pressed in another field than the log: the shortcut has to
    // work from there and bring the focus to the bar.
    w.key(QKeySequence(QKeySequence::Find)[0]);
    QVERIFY(w.bar()->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.bar()->field()));
    // Set while the field is still empty, so that the typed text is searched with the right
    // options from its first character.
    w.bar()->matchCase()->setChecked(matchCase);
    w.bar()->regularExpression()->setChecked(regex);
    QTest::keyClicks(w.bar()->field(), text);
    LogView *log = w.form.Memo1;
    // Each key waits for the match before it: the search runs in slices.
    const auto settled = [&] {
        // Both must hold: the finder may have its match while the count is still going on, which
        // the trailing ellipsis shows.
        return waitFor([&] { return !w.commands().finder->searching() && !w.count().endsWith(QStringLiteral("…")); },
                       5000);
    };
    QVERIFY(settled());
    // Enter goes to the bar's field, while F3 goes through the focus as a shortcut of the window
    // would; both must step through the same matches.
    for (const QChar k : keys) {
        if (k == 'n')
            QTest::keyClick(w.bar()->field(), Qt::Key_Return);
        else if (k == 'p')
            QTest::keyClick(w.bar()->field(), Qt::Key_Return, Qt::ShiftModifier);
        else
            w.key(QKeySequence(k == 'N' ? QKeySequence::FindNext : QKeySequence::FindPrevious)[0]);
        QVERIFY(settled());
    }
    if (line == -1) {
        QVERIFY(!log->hasSelection());
    } else {
        // Line and column where the selection starts, both counted from 0.
        QTRY_COMPARE_WITH_TIMEOUT(log->selection().first, (LogView::Position{line, column}), 5000);
        QCOMPARE(log->selectedText(), selected);
    }
    QTRY_COMPARE_WITH_TIMEOUT(w.count(), count, 5000);
    QCOMPARE(w.note(), note);
    // The focus stays in the bar; Ctrl+C there copies the field's text, but
    // the log's selection is the match, for the log's own copy.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.bar()->field()));
}

void TestFind::invalidPatternIsShownInTheBar()
{
    Window w;
    for (const std::string &l : sample)
        w.log(l);
    w.commands().find->trigger();
    w.bar()->regularExpression()->setChecked(true);
    // The group is open from the first key on, so the pattern is invalid at each step of the
    // typing and no match is selected on the way.
    QTest::keyClicks(w.bar()->field(), "(beta");
    QVERIFY(w.bar()->field()->property("invalid").toBool());
    QVERIFY2(w.note().startsWith("Invalid pattern: "), qPrintable(w.note()));
    // The operator sees the error by the field's colour and the note; the next checks make sure
    // that no message box comes up while a pattern is half typed.
    QVERIFY(w.bar()->field()->palette().color(QPalette::Base) != w.bar()->palette().color(QPalette::Base));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(w.form.findChildren<QMessageBox *>().isEmpty());
    QVERIFY(!w.form.Memo1->hasSelection());
    QCOMPARE(w.count(), QString());
    QTest::keyClick(w.bar()->field(), Qt::Key_Return);  // nothing to find, nothing happens
    // Makes the pattern "(beta)", valid again: the mark goes and the four matches of the sample
    // are counted.
    QTest::keyClicks(w.bar()->field(), ")");
    QVERIFY(!w.bar()->field()->property("invalid").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(w.count(), QString("4 of 4"), 5000);
}

void TestFind::hostilePatternLeavesTheWindowTurning_data()
{
    QTest::addColumn<bool>("arriving");  // the lines come from a client while the bar is open
    QTest::newRow("lines logged before") << false;
    QTest::newRow("lines arriving") << true;
}

// Searched, counted and marked on screen, a pattern that backtracks without
// end on every line holds the window up for a moment at most.
void TestFind::hostilePatternLeavesTheWindowTurning()
{
    QFETCH(bool, arriving);
    constexpr int total = 400;
    Window w;
    const int port = w.listen();
    ListedClient client(w, port);
    if (!arriving)
        for (int k = 0; k < total; ++k)
            w.log(hostileLine(client.number));
    w.commands().find->trigger();
    w.bar()->regularExpression()->setChecked(true);
    QTest::keyClicks(w.bar()->field(), "(a+)+$");
    std::thread sender;
    if (arriving)
        sender = std::thread([fd = client.fd.get()] {
            for (int k = 0; k < total; ++k)
                sendAll(fd, std::string(990, 'a') + "b\n");
        });
    const auto joined = qScopeGuard([&] {
        if (sender.joinable())
            sender.join();
    });
    const qint64 stall = longestStall([&] {
        return w.form.Memo1->lineCount() == total && !w.commands().finder->searching() &&
               !w.count().endsWith(QStringLiteral("…"));
    }, 120000);
    QVERIFY2(stall >= 0, qPrintable(w.count()));
    QVERIFY2(stall < 500, qPrintable(QString("the window stood still for %1 ms").arg(stall)));
    QCOMPARE(w.count(), QString("0 matches"));
}

void TestFind::patternTooComplexIsSaid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("onlyMatching");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("filterNote");
    const QString tooComplex = "pattern too complex for 50 lines";
    QTest::newRow("counted") << "x|(a+)+$" << true << false << "50 of 50" << tooComplex << "";
    QTest::newRow("only matching lines") << "x|(a+)+$" << true << true << "50 of 50" << tooComplex
                                         << "only lines matching “x|(a+)+$”: 50 of 100 lines";
    QTest::newRow("not found") << "y|(a+)+$" << true << false << "0 matches" << "not found; " + tooComplex << "";
    QTest::newRow("plain text") << "(a+)+$" << false << false << "0 matches" << "not found" << "";
    QTest::newRow("a pattern that gives up nowhere") << "a+b$" << true << false << "50 of 50" << "" << "";
    // Matching ends there as it does when the engine gives up.
    QTest::newRow("an empty match at the end") << "x?$" << true << false << "50 of 50" << "" << "";
}

// Lines on which the engine gives up are counted as not matching, and the
// bar says on how many it gave up.
void TestFind::patternTooComplexIsSaid()
{
    QFETCH(QString, text);
    QFETCH(bool, regex);
    QFETCH(bool, onlyMatching);
    QFETCH(QString, count);
    QFETCH(QString, note);
    QFETCH(QString, filterNote);
    Window w;
    for (int k = 0; k < 50; ++k)
        w.log(hostileLine(7));
    for (int k = 0; k < 50; ++k)
        w.log(text::Format("%4d : x", 8));
    w.commands().find->trigger();
    w.bar()->regularExpression()->setChecked(regex);
    w.bar()->onlyMatching()->setChecked(onlyMatching);
    QTest::keyClicks(w.bar()->field(), text);
    QVERIFY(waitFor([&] {
        return !w.commands().finder->searching() && !w.count().endsWith(QStringLiteral("…")) &&
               !w.filterNote().endsWith(QStringLiteral("…"));
    }, 20000));
    // The narrowed log fills after the search that typing began: Enter
    // finds among its lines.
    if (onlyMatching)
        QTest::keyClick(w.bar()->field(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(w.count(), count, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.note(), note, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.filterNote(), filterNote, 5000);
    QCOMPARE(w.form.Memo3->lineCount(), qsizetype(0));  // said in the bar alone
}

// A long log keeps its older lines in a file: found, counted, selected and
// brought into view there as in memory.
void TestFind::findsLinesKeptOnFile()
{
    Window w;
    LogView *log = w.form.Memo1;
    const QTemporaryDir dir;
    logview::testing::setFileFolder(*log, dir.path());
    logview::testing::setMemoryBudget(*log, 64 * 1024);
    constexpr int lines = 20000;
    for (int i = 0; i < lines; ++i)
        w.log(text::Format("%4d : line %d%s", i % 7, i, i == 5 || i == lines - 5 ? " needle" : ""));
    // Without this the test could pass on a log held wholly in memory.
    QVERIFY(logview::testing::linesOnFile(*log) > lines / 2);
    w.commands().find->trigger();
    QTest::keyClicks(w.bar()->field(), "needle");
    QTRY_COMPARE_WITH_TIMEOUT(log->selection().first.line, qsizetype(lines - 5), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(w.count(), QString("2 of 2"), 5000);
    QTest::keyClick(w.bar()->field(), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(log->selection().first.line, qsizetype(5), 5000);
    QCOMPARE(log->topRow().line <= 5 && log->lineText(5).endsWith("line 5 needle"), true);
    QTRY_COMPARE_WITH_TIMEOUT(w.count(), QString("1 of 2"), 5000);
}

void TestFind::countFollowsNewLinesAndMatchesAreMarked()
{
    Window w;
    // Every third line from 0 on has the word: 10,000 of 30,000.
    for (int k = 0; k < 30000; ++k)
        w.log(QString("%1 : line %2%3").arg(7, 4).arg(k).arg(k % 3 == 0 ? " needle" : "").toStdString());
    w.commands().find->trigger();
    QTest::keyClicks(w.bar()->field(), "needle");
    QTRY_COMPARE_WITH_TIMEOUT(w.count(), QString("10,000 of 10,000"), 10000);
    // Two matches in each of 30 lines add 60 to the total. The selected match stays the 10,000th,
    // as the new ones come after it.
    for (int k = 0; k < 30; ++k)
        w.log(QString("%1 : more needle needle").arg(8, 4).toStdString());
    QTRY_COMPARE_WITH_TIMEOUT(w.count(), QString("10,000 of 10,060"), 10000);

    // The matches on screen in the faint highlight colour, and nothing so without them.
    const auto marked = [&] {
        QColor faint = w.form.Memo1->palette().color(QPalette::Highlight);
        faint.setAlpha(90);
        const QImage image = w.form.Memo1->viewport()->grab().toImage();
        // The faint colour is blended over the background by the same painter arithmetic as on
        // screen, so the pixels can be compared for equality without working out the rounding
        // here.
        QImage blended(1, 1, QImage::Format_ARGB32);
        blended.fill(w.form.Memo1->palette().color(QPalette::Base));
        QPainter(&blended).fillRect(0, 0, 1, 1, faint);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == blended.pixelColor(0, 0);
        return n;
    };
    w.form.Memo1->setFocus();  // the match selected is drawn as any selection
    // Over 100 pixels, so that a few that happen to have this colour do not pass for marks.
    QTRY_VERIFY_WITH_TIMEOUT(marked() > 100, 5000);
    w.commands().find->trigger();
    w.bar()->field()->clear();
    QTRY_COMPARE_WITH_TIMEOUT(marked(), 0, 5000);
}

void TestFind::barTakesTheLogsBottomAndEscapeGivesTheFocusBack()
{
    Window w;
    QList<QRect> before;
    // Direct children of the window, so that their geometries share one coordinate system. The
    // list is taken before the bar is shown and used again below, which keeps it in step with
    // `before`.
    const QList<QWidget *> controls = w.form.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *c : controls)
        before << c->geometry();
    const QRect log = w.form.Memo1->geometry();
    w.form.Memo2->setFocus();
    w.key(QKeySequence(QKeySequence::Find)[0]);
    QVERIFY(w.bar()->isVisible());
    const QRect bar = w.bar()->geometry();
    QCOMPARE(w.form.Memo1->geometry(), QRect(log.topLeft(), QSize(log.width(), log.height() - bar.height())));
    // QRect::bottom() is the last row inside, hence the + 1. A log at 100 with height 200 has its
    // bottom at 299; a bar of 30 then starts at 270, and the log keeps 170 rows, up to 269.
    QCOMPARE(bar, QRect(log.left(), log.bottom() - bar.height() + 1, log.width(), bar.height()));
    // Everything but the log and the bar must stay in place; the focus ring is left out, as it
    // goes with the focus.
    for (int i = 0; i < controls.size(); ++i)
        if (controls[i] != w.form.Memo1 && controls[i] != w.bar() && !qobject_cast<FocusRing *>(controls[i]))
            QCOMPARE(controls[i]->geometry(), before[i]);
    w.key(Qt::Key_Escape);
    QVERIFY(!w.bar()->isVisible());
    QCOMPARE(w.form.Memo1->geometry(), log);
    // Back to the field that had the focus before the bar opened, not to the log.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.form.Memo2));
}

// A full disk makes the log give up its oldest lines and number the rest
// anew: the narrowed log keeps the copies it has and goes on taking new ones.
void TestFind::narrowedLogGoesOnWhenOldLinesAreGivenUp()
{
    Window w;
    LogView *log = w.form.Memo1;
    const QTemporaryDir dir;
    logview::testing::setFileFolder(*log, dir.path());
    logview::testing::setMemoryBudget(*log, 64 * 1024);
    // A reserve larger than the disk's free space makes the log behave as on a full disk. Like the
    // folder and the budget, it must be set before the lines come.
    logview::testing::setDiskReserve(*log, std::uint64_t(1) << 62);  // no disk has that much free
    w.commands().find->trigger();
    QTest::keyClicks(w.bar()->socketField(), "7");
    w.log("   7 : line 0");
    QTRY_COMPARE_WITH_TIMEOUT(w.filtered() ? w.filtered()->lineCount() : 0, qsizetype(1), 5000);
    constexpr int lines = 6000;
    for (int i = 1; i < lines; ++i)
        w.log(text::Format("%4d : line %d", i % 3 == 0 ? 7 : 8, i));
    QVERIFY(log->lineCount() < lines);  // lines were given up
    w.log("   7 : last");
    QTRY_COMPARE_WITH_TIMEOUT(w.filtered()->lineCount(), qsizetype(lines / 3 + 1), 5000);
    QCOMPARE(w.filtered()->lineText(0), QString("   7 : line 0"));
    QCOMPARE(w.filtered()->lineText(lines / 3), QString("   7 : last"));
}

void TestFind::onlySocketWhileClientsSend()
{
    Window w;
    const int port = w.listen();
    ListedClient a(w, port), b(w, port), c(w, port);
    // One round is 3 × 50 = 150 lines; the round's number in the text keeps the lines of the two
    // rounds apart.
    const auto sendRound = [&](int round) {
        for (ListedClient *client : {&a, &b, &c})
            for (int k = 0; k < 50; ++k)
                QVERIFY(sendAll(client->fd.get(), QString("r%1 k%2\n").arg(round).arg(k).toStdString()));
    };
    sendRound(0);
    // The whole round must be in before b's last line is sent, or that line would not be at index
    // 150, where the context menu is opened.
    WAIT_COMPARE(w.form.Memo1->lineCount(), 150, 10000);
    QVERIFY(sendAll(b.fd.get(), "last of b\n"));  // the last line, at the bottom of the log
    WAIT_COMPARE(w.form.Memo1->lineCount(), 151, 10000);
    // What the filter should show, worked out from the full log by the tag, whatever order the
    // three clients' lines arrived in.
    const auto linesOf = [&](int socket) {
        QStringList out;
        for (const QString &l : lines(w.form.Memo1))
            if (l.startsWith(QString("%1 : ").arg(socket, 4)))
                out << l;
        return out;
    };
    QVERIFY(fromContextMenu(w.form.Memo1, 150, QString("Only Socket %1").arg(b.number)));
    QVERIFY(w.filtered());
    QVERIFY(!w.form.Memo1->isVisible());
    // The narrowed log stands in the full log's place, which is hidden but goes on taking lines.
    QCOMPARE(w.filtered()->geometry(), w.form.Memo1->geometry());
    WAIT_COMPARE(lines(w.filtered()), linesOf(b.number), 10000);
    // Lines keep coming from all three: only b's show, in order.
    sendRound(1);
    WAIT_COMPARE(w.form.Memo1->lineCount(), 301, 10000);
    WAIT_COMPARE(lines(w.filtered()), linesOf(b.number), 10000);
    // 50 lines of each round and the one in between.
    QCOMPARE(lines(w.filtered()).size(), 101);
    QTRY_COMPARE_WITH_TIMEOUT(w.filterNote(), QString("only socket %1: 101 of 301 lines").arg(b.number), 5000);
    QVERIFY(w.filtered()->followsEnd());
    // Its own menu offers the same, and Show all brings the log back.
    QVERIFY(fromContextMenu(w.filtered(), 100, "Show All Lines"));
    QVERIFY(!w.filtered());
    QVERIFY(w.form.Memo1->isVisible());
    QCOMPARE(w.filterNote(), QString());
}

void TestFind::onlyMatchingLines()
{
    Window w;
    for (const std::string &l : sample)
        w.log(l);
    w.commands().find->trigger();
    QTest::keyClicks(w.bar()->field(), "BETA");
    w.bar()->matchCase()->setChecked(true);
    w.commands().onlyMatching->trigger();
    QVERIFY(w.bar()->onlyMatching()->isChecked());
    QVERIFY(w.filtered());
    WAIT_COMPARE(lines(w.filtered()), QStringList{"   7 : delta BETA beta"}, 5000);
    w.log("  10 : more BETA");
    w.log("  10 : no match");
    WAIT_COMPARE(lines(w.filtered()), (QStringList{"   7 : delta BETA beta", "  10 : more BETA"}), 5000);
    // Another text narrows it afresh.
    w.bar()->matchCase()->setChecked(false);
    WAIT_COMPARE(lines(w.filtered()).size(), 4, 5000);
    QTest::keyClick(w.bar()->field(), Qt::Key_Escape);
    QVERIFY(!w.filtered());
    QVERIFY(!w.commands().onlyMatching->isChecked());
    // The four of the sample and the two added: narrowing takes nothing out of the log itself.
    QCOMPARE(w.form.Memo1->lineCount(), 6);
}

void TestFind::doubleClickOnSocketNumberChoosesIt_data()
{
    QTest::addColumn<bool>("onNumber");
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("double click on the number") << true << true;
    QTest::newRow("double click on the text") << false << true;
    QTest::newRow("single click on the number") << true << false;
}

void TestFind::doubleClickOnSocketNumberChoosesIt()
{
    QFETCH(bool, onNumber);
    QFETCH(bool, doubleClick);
    Window w;
    const int port = w.listen();
    ListedClient a(w, port), b(w, port);
    QVERIFY(sendAll(a.fd.get(), "from a\n"));
    WAIT_COMPARE(w.form.Memo1->lineCount(), 1, 10000);
    // The focus starts elsewhere, so that finding it in Memo2 afterwards is the double click's
    // doing.
    w.form.Edit1->setFocus();
    const QString shown = w.form.Memo1->lineText(0);
    const QFontMetrics metrics(w.form.Memo1->font());
    const int column = onNumber ? int(shown.indexOf(QString::number(a.number))) : int(shown.indexOf("from"));
    // The middle of the character at `column`: the margin of 4, the width of the text before it,
    // and half its own width. With characters 8 wide, column 3 gives 4 + 24 + 4 = 32.
    const QPoint at(4 + metrics.horizontalAdvance(shown.left(column)) + metrics.horizontalAdvance(shown.at(column)) / 2,
                    4 + metrics.height() / 2);
    if (doubleClick)
        QTest::mouseDClick(w.form.Memo1->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(w.form.Memo1->viewport(), Qt::LeftButton, {}, at);
    const bool chooses = onNumber && doubleClick;
    // A single click, or a double click on the text, must leave the box empty.
    QCOMPARE(w.form.ComboBox1->currentText(), chooses ? QString::number(a.number) : QString());
    if (chooses)
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.form.Memo2));
    // The context menu chooses as well.
    QVERIFY(fromContextMenu(w.form.Memo1, 0, QString("Choose Socket %1").arg(a.number)));
    QCOMPARE(w.form.ComboBox1->currentText(), QString::number(a.number));
}

void TestFind::saves_data()
{
    QTest::addColumn<QString>("which");  // the choice of lines, or empty when there is none to make
    QTest::addColumn<bool>("filter");
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("times");
    QTest::addColumn<QList<int>>("expected");  // which of the lines
    QTest::newRow("all, no choice") << "" << false << false << false << QList{0, 1, 2, 3};
    QTest::newRow("all, chosen") << "All lines" << false << true << false << QList{0, 1, 2, 3};
    QTest::newRow("all, with times") << "" << false << false << true << QList{0, 1, 2, 3};
    QTest::newRow("shown") << "The lines shown" << true << false << false << QList{0, 2};
    QTest::newRow("shown, with times") << "The lines shown" << true << false << true << QList{0, 2};
    // The selection starts and ends inside lines, yet whole lines are saved.
    QTest::newRow("selection") << "Selected lines" << false << true << false << QList{1, 2};
    QTest::newRow("selection, with times") << "Selected lines" << false << true << true << QList{1, 2};
    QTest::newRow("selection of the shown") << "Selected lines" << true << true << false << QList{2};
}

void TestFind::saves()
{
    QFETCH(QString, which);
    QFETCH(bool, filter);
    QFETCH(bool, select);
    QFETCH(bool, times);
    QFETCH(QList<int>, expected);
    Window w;
    for (size_t i = 0; i < toSave.size(); ++i)
        display::AppendLine(RecvMemo, toSave[i], savedArrival(i).toMSecsSinceEpoch());
    if (filter) {
        w.commands().find->trigger();
        QTest::keyClicks(w.bar()->socketField(), "7");
        WAIT_COMPARE(w.filtered() ? w.filtered()->lineCount() : 0, 2, 5000);
    }
    LogView *shown = filter ? w.filtered() : w.form.Memo1;
    if (select)
        shown->setSelection({1, 3}, {filter ? 1 : 2, 5});
    const QTemporaryDir dir;
    const QString path = dir.filePath("saved.txt");
    w.form.Memo2->setFocus();
    w.key(QKeySequence(QKeySequence::Save)[0]);
    QVERIFY(answerSave(w, which, path, times));
    QVERIFY(saveEnded(w));
    QByteArray lines;
    // Built from the bytes logged, not from the text on screen: \xff\xfe is not valid UTF-8 and
    // would not survive a way through QString.
    for (const int i : expected)
        lines += (times ? stamp(savedArrival(size_t(i))) : QByteArray()) + QByteArray::fromStdString(toSave[size_t(i)]) + '\n';
    QCOMPARE(fileBytes(path), lines);
    // Nothing else may be left in the folder, such as a partial file under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.txt"});
    QVERIFY(!w.form.findChild<QMessageBox *>("saveError"));

    // The status log, with a line the operator typed into it, as it shows
    // (with the time shown too: it is not written twice).
    display::AppendLine(StatusMemo, "status line");
    w.form.Memo3->setShowArrivalTimes(times);
    QTest::keyClicks(w.form.Memo3, "typed");
    const QString statusPath = dir.filePath("status.txt");
    w.commands().saveStatus->trigger();
    QVERIFY(answerSave(w, "", statusPath, times));
    QVERIFY(saveEnded(w));
    // This line was logged without a given time, so the stamp is taken from the log's own record
    // of its arrival.
    const QByteArray statusTime = times ? stamp(QDateTime::fromMSecsSinceEpoch(w.form.Memo3->arrivalMs(0))) : "";
    QCOMPARE(fileBytes(statusPath), statusTime + "status linetyped\n");  // typed onto the last line, as it shows
}

void TestFind::cancelledSaveLeavesNoFile()
{
    Window w;
    const std::string filler(200, 'x');
    // Over 60 MB of text, so that the save is still running when its Cancel button is clicked.
    for (int k = 0; k < 300000; ++k)
        w.log(text::Format("%4d : %d %s", 7, k, filler.c_str()));
    const QTemporaryDir dir;
    const QString path = dir.filePath("cancelled.txt");
    w.commands().saveReceived->trigger();
    QVERIFY(answerSave(w, "", path));
    // Not waited for: the progress dialog must be there as soon as the file is chosen, and a wait
    // could let the save finish.
    auto *progress = w.form.findChild<QProgressDialog *>("saveProgress");
    QVERIFY(progress);
    progress->findChild<QPushButton *>()->click();
    QVERIFY(saveEnded(w));
    QVERIFY(!QFile::exists(path));
    // Neither the file nor a partial one beside it; and cancelling is no error, so no message
    // comes either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    QVERIFY(!w.form.findChild<QMessageBox *>("saveError"));
}

void TestFind::failedSaveLeavesNoFile_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("limit");  // the file-size limit; 0: the path's folder is a file
    QTest::addColumn<QString>("reason");
    QTest::newRow("file size limit") << 100000 << 64 * 1024 << "File too large";
    // All of it in one write that the file takes only in part.
    QTest::newRow("file size limit, one small write") << 200 << 8 * 1024 << "File too large";
    QTest::newRow("folder is a file") << 100000 << 0 << "Not a directory";
}

void TestFind::failedSaveLeavesNoFile()
{
    QFETCH(int, lineCount);
    QFETCH(int, limit);
    QFETCH(QString, reason);
    Window w;
    for (int k = 0; k < lineCount; ++k)
        w.log(text::Format("%4d : line %d of a log too long for the disk", 7, k));
    const QTemporaryDir dir;
    QString path = dir.filePath("full.txt");
    if (!limit) {
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = dir.filePath("file/full.txt");
    }
    // A disk that takes `limit` bytes: writing more fails with EFBIG (the
    // signal that would end the process ignored), as a full disk fails
    // with ENOSPC, and as it does for root too.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (limit) {
        rlimit small = saved;
        small.rlim_cur = rlim_t(limit);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    w.commands().saveReceived->trigger();
    const bool answered = answerSave(w, "", path);
    const bool ended = saveEnded(w);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(answered);
    QVERIFY(ended);
    auto *error = opened<QMessageBox>(w, "saveError");
    QVERIFY(error);
    QVERIFY2(error->text().contains(path), qPrintable(error->text()));
    // What the system said of the write that failed.
    QCOMPARE(error->informativeText(), reason);
    QVERIFY(!QFile::exists(path));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(left, limit ? QStringList() : QStringList{"file"});
    error->close();
}

void TestFind::clearWhileLinesArrive()
{
    Window w;
    const int port = w.listen();
    ListedClient a(w, port);
    constexpr int total = 20000;
    // The second half goes once the log has been cleared: the client's lines
    // come before the clear and after it, however fast they are taken in.
    std::promise<void> cleared;
    std::thread sender([fd = a.fd.get(), go = cleared.get_future()] {
        const auto send = [fd](int from, int to) {
            std::string part;
            for (int k = from; k < to; ++k)
                part += "n" + std::to_string(k) + "\n";
            sendAll(fd, part);
        };
        send(0, total / 2);
        go.wait();
        send(total / 2, total);
    });
    bool released = false;
    const auto release = [&] {
        if (!std::exchange(released, true))
            cleared.set_value();
    };
    const auto joined = qScopeGuard([&] {
        release();
        sender.join();
    });
    QVERIFY(waitFor([&] { return w.form.Memo1->lineCount() >= 2000; }, 20000));
    QVERIFY(w.form.Memo1->lineCount() < total);
    w.form.Memo1->setFocus();
    QVERIFY(fromContextMenu(w.form.Memo1, 0, "Clear Received Lines"));
    auto *question = opened<QMessageBox>(w, "clearQuestion");  // more than a screenful goes
    QVERIFY(question);
    question->button(QMessageBox::Yes)->click();
    QVERIFY(w.form.Memo1->lineCount() < 100);
    release();
    const QString last = tagged(a.number, QString("n%1").arg(total - 1));
    const bool all = waitFor([&] { return w.form.Memo1->lineCount() > 0 && lines(w.form.Memo1).last() == last; });
    QVERIFY(all);
    // What stays is the end of the client's lines, whole, in order, none twice.
    const QStringList kept = lines(w.form.Memo1);
    QVERIFY(kept.size() < total - 2000);
    const int first = total - int(kept.size());
    for (int k = 0; k < kept.size(); ++k)
        QCOMPARE(kept[k], tagged(a.number, QString("n%1").arg(first + k)));
}

void TestFind::clearSaysItAndAsksAboveAScreenful_data()
{
    // The lines logged: `screens` screenfuls of the log, and `more`.
    QTest::addColumn<int>("screens");
    QTest::addColumn<int>("more");
    QTest::addColumn<QString>("answer");  // to the question; empty: none is asked
    QTest::addColumn<bool>("cleared");
    QTest::newRow("a few lines") << 0 << 3 << "" << true;
    QTest::newRow("a screenful") << 1 << 0 << "" << true;
    QTest::newRow("a screenful and one, cleared") << 1 << 1 << "Yes" << true;
    QTest::newRow("many screenfuls, kept") << 5 << 0 << "No" << false;
    QTest::newRow("many screenfuls, Escape") << 5 << 0 << "Escape" << false;
    QTest::newRow("many screenfuls, Enter") << 5 << 0 << "Return" << false;
}

// Nothing brings cleared lines back: the status log says how many went, and
// more than a screenful goes only once the operator has said yes.
void TestFind::clearSaysItAndAsksAboveAScreenful()
{
    QFETCH(int, screens);
    QFETCH(int, more);
    QFETCH(QString, answer);
    QFETCH(bool, cleared);
    Window w;
    LogView *log = w.form.Memo1;
    const int screenful = log->viewport()->height() / QFontMetrics(log->font()).lineSpacing();
    const int total = screens * screenful + more;
    for (int k = 0; k < total; ++k)
        w.log(text::Format("%4d : line %d", 7, k));
    display::AppendLine(StatusMemo, "before");
    w.form.Memo1->setFocus();
    QVERIFY(fromContextMenu(w.form.Memo1, 0, "Clear Received Lines"));
    if (!answer.isEmpty()) {
        auto *question = opened<QMessageBox>(w, "clearQuestion");
        QVERIFY(question);
        QCOMPARE(question->icon(), QMessageBox::Question);
        QVERIFY2(question->text().contains(QLocale(QLocale::English).toString(total)), qPrintable(question->text()));
        QCOMPARE(log->lineCount(), qsizetype(total));  // nothing gone while it is asked
        if (answer == "Yes")
            question->button(QMessageBox::Yes)->click();
        else if (answer == "No")
            question->button(QMessageBox::No)->click();
        else
            QTest::keyClick(question, Qt::Key(QKeySequence(answer)[0].key()));
        QTRY_VERIFY(!question->isVisible());
    } else {
        QVERIFY(!QApplication::activeModalWidget());
    }
    QCOMPARE(log->lineCount(), cleared ? qsizetype(0) : qsizetype(total));
    const QString said = QString("received lines cleared (%1 lines)").arg(total);
    QCOMPARE(lines(w.form.Memo3).last(), cleared ? said : QString("before"));
}

void TestFind::socketFilterTakesBothWays_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("socket");  // its tag's, -1 for none
    QTest::addColumn<bool>("sent");
    QTest::newRow("received") << QByteArray("   7 : hello") << 7 << false;
    QTest::newRow("sent") << QByteArray("   7 > [typed] hello") << 7 << true;
    QTest::newRow("sent, a rule's") << QByteArray("1234 > [rule 12] OK") << 1234 << true;
    QTest::newRow("sent, empty") << QByteArray("   7 > [all] ") << 7 << true;
    QTest::newRow("a received line that looks sent after its tag") << QByteArray("   7 :  > [typed] x") << 7 << false;
    QTest::newRow("a mark without its bracket") << QByteArray("   7 > typed") << -1 << false;
    QTest::newRow("no number") << QByteArray("     > [typed] x") << -1 << false;
    QTest::newRow("a status line") << QByteArray("send to 7 : |x|") << -1 << false;
}

// The filter by socket takes a connection's lines both ways: what came and
// what went.
void TestFind::socketFilterTakesBothWays()
{
    QFETCH(QByteArray, line);
    QFETCH(int, socket);
    QFETCH(bool, sent);
    const std::string_view text(line.constData(), size_t(line.size()));
    QCOMPARE(text::SocketOfLine(text), socket);
    QCOMPARE(text::IsSentLine(text), sent);
    LineFilter filter;
    filter.socket = 7;
    QCOMPARE(filter.passes(text), socket == 7);
}

void TestFind::savesTheTimeShown_data()
{
    QTest::addColumn<int>("mode");  // text::TimesShown
    QTest::newRow("since the line before") << int(text::TimesShown::sinceBefore);
    QTest::newRow("since the last send") << int(text::TimesShown::sinceSent);
}

// Saved with times, each line has the time it shows, a sent line its mark.
void TestFind::savesTheTimeShown()
{
    QFETCH(int, mode);
    Window w;
    const std::vector<ReceivedLine> lines{{"   7 : asked", savedArrival(0).toMSecsSinceEpoch(), LineEnd::lf},
                                          {"   7 > [typed] answer", savedArrival(1).toMSecsSinceEpoch(), LineEnd::crlf, 60004},
                                          {"   7 : thanks", savedArrival(2).toMSecsSinceEpoch(), LineEnd::lf, 12}};
    display::AppendLines(RecvMemo, lines);
    w.form.Memo1->setTimesShown(text::TimesShown(mode));
    const QTemporaryDir dir;
    const QString path = dir.filePath("saved.txt");
    w.commands().saveReceived->trigger();
    QVERIFY(answerSave(w, "", path, true));
    QVERIFY(saveEnded(w));
    QByteArray expected;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::int32_t ms = mode == int(text::TimesShown::sinceSent) ? lines[i].sinceSentMs
                                : i == 0                                 ? text::noSince
                                                                         : std::int32_t(lines[i].arrivalMs - lines[i - 1].arrivalMs);
        expected += text::SinceText(ms).toLatin1() + ' ' + QByteArray::fromStdString(std::string(lines[i].text)) + '\n';
    }
    QCOMPARE(fileBytes(path), expected);
}

// Provides main() with an application object for the widgets. The .moc is included below because
// the Q_OBJECT class stands in this .cpp and not in a header.
QTEST_MAIN(TestFind)
#include "tst_find.moc"

// What a sighted operator reads in a label reaches a screen reader too,
// through the announcer that speaks the status lines.
void TestFind::newsIsSpoken_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("place and line")
        << Act([](Window &w, const QString &) { findByKeys(w, "beta"); }) << "4 of 4:    7 : delta BETA beta";
    QTest::newRow("next, wrapped") << Act([](Window &w, const QString &) {
        findByKeys(w, "gamma");
        QTest::keyClick(w.bar()->field(), Qt::Key_Return);
    }) << "wrapped to the top; 1 of 1:    8 : Beta gamma";
    QTest::newRow("not found") << Act([](Window &w, const QString &) { findByKeys(w, "zeta"); })
                               << "“zeta” not found";
    QTest::newRow("invalid pattern") << Act([](Window &w, const QString &) {
        w.commands().find->trigger();
        w.bar()->regularExpression()->setChecked(true);
        QTest::keyClicks(w.bar()->field(), "(beta");
    }) << "Invalid pattern: " + text::LineMatch({"(beta", false, true}).error();
    QTest::newRow("filter note") << Act([](Window &w, const QString &) { w.commands().finder->onlySocket(7); })
                                 << "only socket 7: 2 of 4 lines";
    QTest::newRow("all shown again") << Act([](Window &w, const QString &) {
        w.commands().finder->onlySocket(7);
        QTRY_VERIFY(!w.filterNote().isEmpty());
        w.commands().showAll->trigger();
    }) << "all 4 lines shown";
    QTest::newRow("arrival times") << Act([](Window &w, const QString &) { w.form.menus.arrivalTimes->trigger(); })
                                   << (ArrivalTimesChosen() ? "Arrival times hidden" : "Arrival times shown");
    QTest::newRow("cleared") << Act([](Window &w, const QString &) { w.commands().clear->trigger(); })
                             << "received lines cleared (4 lines)";
    QTest::newRow("saved") << Act([](Window &w, const QString &folder) {
        w.commands().saveReceived->trigger();
        QVERIFY(answerSave(w, "", folder + "/four.txt"));
    }) << "4 lines saved to four.txt";
    QTest::newRow("save cancelled") << Act([](Window &w, const QString &folder) {
        const std::string filler(200, 'x');
        for (int k = 0; k < 300000; ++k)
            w.log(text::Format("%4d : %d %s", 7, k, filler.c_str()));
        w.commands().saveReceived->trigger();
        QVERIFY(answerSave(w, "", folder + "/big.txt"));
        auto *progress = w.form.findChild<QProgressDialog *>("saveProgress");
        QVERIFY(progress);
        progress->findChild<QPushButton *>()->click();
    }) << "Save to big.txt cancelled";
}

void TestFind::newsIsSpoken()
{
    QFETCH(Act, act);
    QFETCH(QString, spoken);
    Window w;
    const Heard heard;  // the status lines are spoken only to a listener
    for (const std::string &l : sample)
        w.log(l);
    const QTemporaryDir dir;
    act(w, dir.path());
    QTRY_COMPARE_WITH_TIMEOUT(lastSpoken(w), spoken, 5000);
    QVERIFY(saveEnded(w));
}

// With lines selected the dialog opens on their choice, checked, with the
// focus: a screen reader reads the choice made first.
void TestFind::saveDialogOpensOnTheChoiceMade()
{
    Window w;
    for (const std::string &l : sample)
        w.log(l);
    w.form.Memo1->setSelection({1, 0}, {2, 3});
    w.commands().saveReceived->trigger();
    auto *options = opened<QDialog>(w, "saveOptions");
    QVERIFY(options);
    auto *focused = qobject_cast<QRadioButton *>(options->focusWidget());
    QVERIFY(focused);
    QVERIFY(focused->isChecked());
    QCOMPARE(focused->text(), QString("Selected lines (2)"));
    options->reject();
}

// The progress of a long save has a title, and its value changes a few
// times a second at most: each change is an event a screen reader queues.
void TestFind::saveProgressIsTitledAndShownSparingly()
{
    Window w;
    const std::string filler(200, 'x');
    for (int k = 0; k < 300000; ++k)
        w.log(text::Format("%4d : %d %s", 7, k, filler.c_str()));
    const QTemporaryDir dir;
    w.commands().saveReceived->trigger();
    QVERIFY(answerSave(w, "", dir.filePath("long.txt")));
    auto *progress = w.form.findChild<QProgressDialog *>("saveProgress");
    QVERIFY(progress);
    QCOMPARE(progress->windowTitle(), QString("Save"));
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    QObject::connect(progress->findChild<QProgressBar *>(), &QProgressBar::valueChanged, [&] { ++changes; });
    QVERIFY(saveEnded(w));
    const qint64 took = clock.elapsed();
    QVERIFY2(changes <= 2 + took / SaveJob::progressEveryMs, qPrintable(QString("%1 in %2 ms").arg(changes).arg(took)));
}

void TestFind::narrowedLogIsNamedAndShowAllKeepsTheFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// The narrowed log reads as the log it narrows, with its key; Show all is
// pressed by Return as by Space, and the focus stays in the bar.
void TestFind::narrowedLogIsNamedAndShowAllKeepsTheFocus()
{
    QFETCH(int, key);
    Window w;
    for (const std::string &l : sample)
        w.log(l);
    w.commands().finder->onlySocket(7);
    QVERIFY(w.filtered());
    const QString name = QAccessible::queryAccessibleInterface(w.form.Memo1)->text(QAccessible::Name);
    QVERIFY(!name.isEmpty());
    QCOMPARE(QAccessible::queryAccessibleInterface(w.filtered())->text(QAccessible::Name), name);
    QCOMPARE(w.filtered()->toolTip(), w.form.Memo1->toolTip());
    QTRY_VERIFY(w.bar()->showAll()->isVisible());
    w.bar()->showAll()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.bar()->showAll(), Qt::Key(key));
    QTRY_VERIFY(!w.filtered());
    QVERIFY(w.bar()->isAncestorOf(QApplication::focusWidget()));
}
