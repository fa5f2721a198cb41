// The menu bar above the original window's controls: where it puts them,
// its keys beside theirs, and what its items do, with real key events.

#include "charset.h"
#include "display.h"
#include "fixtures.h"
#include "formwindow.h"
#include "lineends.h"
#include "net.h"
#include "recording.h"
#include "showntext.h"
#include "sendtools.h"
#include "startup.h"
#include "support/loopback.h"
#include "translations.h"
#include "Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QInputDialog>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

using namespace support;

namespace {

using Window = ActiveForm;

// Settings keys that tests here read, remove or set to stand for what an earlier run left behind.
// The keys of the line-ends menu are not among them: forgetLineEnds() lists those.
const QString arrivalTimesKey = QStringLiteral("view/arrivalTimes");
const QString askBeforeClosingKey = QStringLiteral("window/askBeforeClosing");
const QString charsetKey = QStringLiteral("view/charset");

// The items of the Character Set menu that are checked.
QStringList checkedCharsets(const CharsetMenu &m)
{
    // The texts keep their ampersands, so a caller compares with "&EUC-JP" and not "EUC-JP".
    // Returning the whole list lets one comparison show both that the right item is ticked and
    // that no second one is.
    QStringList checked;
    for (QAction *item : m.menu->actions())
        if (item->isChecked())
            checked << item->text();
    return checked;
}

// What is wrong with the letters (mnemonics) of `items`, one menu's or the
// bar's, named `where`: two items sharing one, or (when `everyItem`) an
// item without one; the same for every submenu. A clash names the letters
// still free in that menu, to choose from.
QStringList letterFaults(const QString &where, const QList<QAction *> &items, bool everyItem)
{
    // Clashes are kept apart from the other faults until the walk is over, because the free
    // letters they report are known only when every item has been seen.
    QStringList faults;
    QStringList clashes;
    QMap<QString, QString> taken;  // letter -> the item that has it
    for (const QAction *action : items) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        // Text after a tab is the key shown at the right of an item, not part of its name. Without
        // a tab, section() gives the whole text.
        const QString text = action->text().section('\t', 0, 0);
        // For "&File" the mnemonic is the sequence Alt+F, which leaves "F" here. Text without an
        // ampersand letter gives an empty sequence and so an empty letter, which is a fault only
        // when everyItem is set.
        const QString letter = QKeySequence::mnemonic(text).toString().remove("Alt+");
        if (letter.isEmpty() && everyItem)
            faults << QString("%1: \"%2\" has no letter").arg(where, text);
        else if (!letter.isEmpty() && taken.contains(letter))
            clashes << QString("%1: \"%2\" and \"%3\" share the letter %4").arg(where, taken[letter], text, letter);
        else if (!letter.isEmpty())
            taken[letter] = text;
        // A submenu is checked by a call with its own map, so it may use a letter that its parent
        // menu uses too. The path grows on the way down, as in "menu bar > &File", so that a fault
        // says where it is.
        if (action->menu())
            faults += letterFaults(where + " > " + text, action->menu()->actions(), everyItem);
    }
    // Counted only after the loop: a letter used by a later item would otherwise be offered as
    // free. With A and C taken, the list starts "BDEF".
    QString free;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (!taken.contains(QString(QChar(c))))
            free += c;
    for (const QString &clash : clashes)
        faults << clash + " (free in this menu: " + free + ")";
    return faults;
}

// What is not in title case in the English texts of `items` and their
// submenus: every word capitalised but articles, conjunctions and short
// prepositions inside the text; what is in brackets, the program's name
// and units stay as written.
QStringList titleCaseFaults(const QString &where, const QList<QAction *> &items)
{
    // These words are small only between the first and the last word of a text; at either end they
    // need a capital like the others.
    static const QStringList small{"a", "an", "the", "and", "or", "nor", "but", "as", "at", "by", "for",
                                   "from", "in", "into", "of", "on", "to", "with"};
    const QStringList asWritten{QCoreApplication::applicationName(), "ms"};
    QStringList faults;
    for (const QAction *action : items) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString text = action->text().section('\t', 0, 0);
        // Takes out what the rule does not judge: the ampersands, each bracketed part and a
        // closing "...". The match inside brackets is the shortest one, so words between two
        // bracketed parts are still checked. "&Other: KOI8-R..." becomes "Other: KOI8-R".
        QString plain = QString(text).remove('&').remove(QRegularExpression("\\(.*?\\)|\\.\\.\\.$"));
        const QStringList words = plain.split(' ', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < words.size(); ++i) {
            // One closing comma, colon or semicolon is dropped, so that "Other:" is judged, and
            // reported, as "Other".
            const QString word = QString(words[i]).remove(QRegularExpression("[,:;]$"));
            // Words that begin with a digit or a sign have no case to judge, so they are passed
            // over with the exempt ones.
            if (asWritten.contains(word) || !word.front().isLetter())
                continue;
            const bool inside = i > 0 && i < words.size() - 1;
            const bool lower = small.contains(word.toLower()) && inside;
            // One comparison catches both faults: a capital where a small letter belongs, and a
            // small letter where a capital belongs. In "Ask Before Closing with Live Connections",
            // "with" stands inside and is small, so lower is true, isUpper() is false and nothing
            // is reported.
            if (word.front().isUpper() == lower)
                faults << QString("%1: \"%2\": \"%3\" should be \"%4\"")
                              .arg(where, text, word, lower ? word.toLower() : word.front().toUpper() + word.mid(1));
        }
        if (action->menu())
            faults += titleCaseFaults(where + " > " + text, action->menu()->actions());
    }
    return faults;
}

// The program's texts in `language` ("en", "ja") while it lives, English after.
struct Language {
    // Declare it before the window under test. The window is then built with the translations
    // loaded and is gone before the destructor puts English back.
    explicit Language(const QString &language)
    {
        if (language != "en")
            QVERIFY(LoadTranslations(QLocale(language)));
    }
    // Runs also when a failed check leaves the test early, so the next test starts in English.
    ~Language() { LoadTranslations(QLocale::c()); }
};

// Every shown item's text in the menu bar's menus, submenus included, but
// those in `names` (names that are the same in every language).
QStringList menuTexts(const QList<QAction *> &items, const std::vector<QAction *> &names = {})
{
    // The order is fixed: an item's text, then its submenu's, then the next item. Lists taken from
    // two windows can therefore be compared index by index.
    QStringList texts;
    for (const QAction *action : items) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        // Only the item's own text is left out; if it had a submenu, that would still be walked
        // below.
        if (std::find(names.begin(), names.end(), action) == names.end())
            texts << action->text();
        if (action->menu())
            texts += menuTexts(action->menu()->actions(), names);
    }
    return texts;
}

// A log's context menu as the operator opens it on `line`.
std::unique_ptr<QMenu> contextMenu(LogView *log, qsizetype line)
{
    // No mouse event takes place here, so the signal is emitted by hand for whoever adds items for
    // the given line. The caller owns the menu, and it goes with the returned pointer.
    std::unique_ptr<QMenu> menu(log->createContextMenu());
    emit log->contextMenuOpening(menu.get(), line);
    return menu;
}

// What the line-ends menu remembers, gone: as on a first run.
void forgetLineEnds()
{
    // Only the stored values go. What is in force in net stays as it is until a window is built or
    // SetLineEnds() and SetIdleFlush() are called, which is why cleanup() does both.
    for (const char *key : {"view/lineEnds", "receive/lineEnd", "receive/delimiter", "receive/idleFlushMs"})
        QSettings().remove(QString::fromLatin1(key));
}

// The dialog `name` the form has opened, answered with `answer` (a text,
// or a number) and accepted, or rejected when `answer` is null.
bool answer(TForm1 &form, const QString &name, const QVariant &answer)
{
    // Call this after the action that opens the dialog. It relies on that action returning while
    // the dialog is still open. The result is false if no visible dialog of that name turns up in
    // time, so callers wrap it in QVERIFY.
    QInputDialog *dialog = nullptr;
    const auto shown = [&] {
        // The form may hold several dialogs of one name, such as one closed earlier in the same
        // test and not deleted yet. Only a visible one can take the answer.
        for (QInputDialog *d : form.findChildren<QInputDialog *>(name))
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    };
    if (!waitFor(shown))
        return false;
    // Null means cancelled. A QVariant holding QString("") is not null, so the "empty" rows do
    // accept the dialog, with an empty text.
    if (answer.isNull()) {
        dialog->reject();
    } else {
        // An int, as in answer(form, "idleFlushPause", 250), goes to the number field; other
        // values go in as text.
        if (answer.typeId() == QMetaType::Int)
            dialog->setIntValue(answer.toInt());
        else
            dialog->setTextValue(answer.toString());
        dialog->accept();
    }
    return true;
}

}  // namespace

// Each private slot is a test, run in the order declared, except cleanup() and the ones ending in
// _data, which give the rows for the test of the same name. Most tests build a window, act through
// its menus and look at the result. Settings, line ends, pause, character set and translations
// belong to the whole process, so a test must not rely on what another left there.
class TestMenus : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls a static method of this name before it makes the application object, so the
    // names are set before a test opens QSettings.
    static void initMain()
    {
        // Its settings are the run's own (ownsettings.cpp), under the
        // program's names.
        NameApplication();
    }

private slots:
    void cleanup();
    void controlsKeepTheirPlacesBelowTheBar();
    void menusOpenWithKeysNoControlUses_data();
    void menusOpenWithKeysNoControlUses();
    void lettersAreUniqueInEveryMenu_data();
    void lettersAreUniqueInEveryMenu();
    void englishItemsAreInTitleCase();
    void japaneseTranslatesEveryItemButNotTheForm();
    void exitClosesTheWindowAsTheButtonDoes();
    void editActsOnTheFocusedControl_data();
    void editActsOnTheFocusedControl();
    void controlsKeepTheirOwnCopyKey();
    void arrivalTimesChoiceIsRemembered();
    void lineEndsAreTheLineFormatAtFirst();
    void lineEndChoiceIsRemembered_data();
    void lineEndChoiceIsRemembered();
    void aDelimiterThatIsNoneChangesNothing_data();
    void aDelimiterThatIsNoneChangesNothing();
    void lineEndsShownIsRemembered();
    void pauseForALineLeftUnendedIsRemembered();
    void stopRecordingIsOfferedWhileRecording();
    void closeAsksOnlyWhenChosen_data();
    void closeAsksOnlyWhenChosen();
    void askBeforeClosingIsRemembered();
    void aboutNamesVersionQtAndLicence();
    void charsetIsTheLocalesAtFirst();
    void charsetChoiceIsRemembered_data();
    void charsetChoiceIsRemembered();
    void aCharsetThatWillNotDoChangesNothing_data();
    void aCharsetThatWillNotDoChangesNothing();
    void aCharsetNoLongerKnownIsTheLocales();
};

// What a test chose of the line ends is no other test's.
void TestMenus::cleanup()
{
    // Runs after every test function and every data row, failed ones included. A choice lives in
    // two places, the stored settings and the value in force in net or text, and clearing one does
    // not clear the other.
    forgetLineEnds();
    net::SetLineEnds({});
    net::SetIdleFlush(0);
    QSettings().remove(charsetKey);
    text::SetCharset({});
}

void TestMenus::controlsKeepTheirPlacesBelowTheBar()
{
    // The form as designed, without the bar.
    QWidget designed;
    // The generated setup on a bare widget gives the geometry to measure against, so the test
    // holds when the design changes and needs no coordinates of its own.
    Ui::TForm1 plain;
    plain.setupUi(&designed);
    Window w;
    const int height = w.form.menus.bar->height();
    QVERIFY(height > 0);
    QCOMPARE(w.form.menus.bar->geometry(), QRect(0, 0, w.form.width(), height));
    // The window grows by the bar's height, so the area left for the controls is as large as
    // designed.
    QCOMPARE(w.form.size(), designed.size() + QSize(0, height));
    const QList<QWidget *> before = controls(plain);
    const QList<QWidget *> after = controls(w.form);
    // Both lists come from controls(), and the pairs are matched by index. Were the bar 22 pixels
    // high, a control designed at y 10 would have to be at y 32, with its size unchanged.
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after[i]->geometry(), before[i]->geometry().translated(0, height));

    // After a resize only the bar follows the width. The controls stay where they were and keep
    // their size, so they are compared with the same designed geometry again.
    w.form.resize(900, w.form.height() + 50);
    QCOMPARE(w.form.menus.bar->geometry(), QRect(0, 0, 900, height));
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after[i]->geometry(), before[i]->geometry().translated(0, height));
}

void TestMenus::menusOpenWithKeysNoControlUses_data()
{
    // The title is the English text with its ampersand, compared as it stands. The key is given
    // separately, so a letter moved in the menu has to be moved here too; Connection uses O
    // because Commands has C.
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("key");
    QTest::newRow("File") << "&File" << int(Qt::Key_F);
    QTest::newRow("Edit") << "&Edit" << int(Qt::Key_E);
    QTest::newRow("View") << "&View" << int(Qt::Key_V);
    QTest::newRow("Commands") << "&Commands" << int(Qt::Key_C);
    QTest::newRow("Connection") << "C&onnection" << int(Qt::Key_O);
    QTest::newRow("Help") << "&Help" << int(Qt::Key_H);
}

void TestMenus::menusOpenWithKeysNoControlUses()
{
    QFETCH(QString, title);
    QFETCH(int, key);
    Window w;
    QMenu *menu = nullptr;
    for (QAction *action : w.form.menus.bar->actions())
        if (action->text() == title)
            menu = action->menu();
    QVERIFY(menu);
    // Were a control's shortcut the same as a menu's Alt key, Qt would see the key as ambiguous
    // and neither might act. For "&File" no shortcut of the form may be Alt+F.
    for (const QShortcut *shortcut : w.form.findChildren<QShortcut *>())
        QVERIFY2(shortcut->key() != QKeySequence::mnemonic(title), qPrintable(shortcut->key().toString()));

    // The key is sent to the send box because that is the harder case: a text box with the focus
    // must let the Alt key through to the bar.
    w.form.Memo2->setFocus();
    QTest::keyClick(w.form.Memo2, Qt::Key(key), Qt::AltModifier);
    // Waits, since the popup may open only after events are handled. The cast is there because
    // QCOMPARE wants both sides of one type.
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(menu));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // The menu bar keeps no focus of its own; a control's key works on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.form.Edit1));
}

void TestMenus::lettersAreUniqueInEveryMenu_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Japanese") << "ja";
}

// Every item of the menu bar's menus has a letter of its own; in the logs'
// context menus, as in a text box's, some have none, but none share one.
void TestMenus::lettersAreUniqueInEveryMenu()
{
    QFETCH(QString, language);
    // Stands before the window on purpose: the menus are built in this language, and English
    // returns only after the window is gone.
    const Language inForce(language);
    Window w;
    // Shows that the language really is in force. Without this, a Japanese row that silently ran
    // in English would pass on the English letters.
    QCOMPARE(w.form.menus.file->title(), language == "ja" ? QString("ファイル(&F)") : QString("&File"));
    display::AppendLine(RecvMemo, "   5 : hello");
    display::AppendLine(StatusMemo, "status");
    // The Commands menu with a command on every key.
    QTemporaryDir dir;
    QFile file(dir.filePath("nine.commands"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 9; ++i)
        file.write(QString("command%1 => LINE %1\n").arg(i).toUtf8());
    file.close();
    QString error;
    QVERIFY2(w.form.sendTools->loadCommands(file.fileName(), &error), qPrintable(error));
    // The ninth item must be showing, because letterFaults() passes over hidden items and would
    // miss a clash with its letter.
    QVERIFY(w.form.sendTools->commandKeys[8]->isVisible());
    QStringList faults = letterFaults("menu bar", w.form.menus.bar->actions(), true);
    const std::unique_ptr<QMenu> received = contextMenu(w.form.Memo1, 0);
    faults += letterFaults("received lines' menu", received->actions(), false);
    const std::unique_ptr<QMenu> status = contextMenu(w.form.Memo3, 0);
    faults += letterFaults("status log's menu", status->actions(), false);
    // All faults of all menus are gathered first and shown in one message, so one run lists
    // everything there is to change.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // The walk saw the menus it is meant to.
    QVERIFY(w.form.menus.bar->actions().size() >= 4);
    QVERIFY(received->actions().size() >= 8);
}

void TestMenus::englishItemsAreInTitleCase()
{
    // No Language object is needed: English is what is in force unless a test loads something
    // else, and Language puts it back when it ends.
    Window w;
    display::AppendLine(RecvMemo, "   5 : hello");
    display::AppendLine(StatusMemo, "status");
    QStringList faults = titleCaseFaults("menu bar", w.form.menus.bar->actions());
    const std::unique_ptr<QMenu> received = contextMenu(w.form.Memo1, 0);
    faults += titleCaseFaults("received lines' menu", received->actions());
    const std::unique_ptr<QMenu> status = contextMenu(w.form.Memo3, 0);
    faults += titleCaseFaults("status log's menu", status->actions());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

// Under Japanese every menu item is translated (an item added without its
// translation shows here), and the form's own captions, Japanese already,
// stay as they are, as do the lines it logs.
void TestMenus::japaneseTranslatesEveryItemButNotTheForm()
{
    // Taken from a window of its own, which is closed before Japanese is loaded. The names of
    // character sets are left out of both lists, as they read the same in either language.
    QStringList english;
    {
        Window w;
        english = menuTexts(w.form.menus.bar->actions(), w.form.menus.charset.named);
    }
    const Language japanese("ja");
    Window w;
    const QStringList translated = menuTexts(w.form.menus.bar->actions(), w.form.menus.charset.named);
    // Must come before the loop, which uses one index for both lists. Different lengths would mean
    // that the pairs do not belong together.
    QCOMPARE(translated.size(), english.size());
    for (int i = 0; i < english.size(); ++i)
        QVERIFY2(translated[i] != english[i], qPrintable(english[i] + " is not translated"));
    QCOMPARE(w.form.windowTitle(), QString("server"));
    // Labels and buttons have no common base class with a text() method, so the caption is read
    // through the "text" property that both have.
    const QList<std::pair<QWidget *, QString>> captions{
        {w.form.Label1, "待ち受けポート番号"}, {w.form.Button1, "待ち受け開始"}, {w.form.Button2, "終了"},
        {w.form.Label2, "受信文字列"},         {w.form.Label4, "プログラム動作状況"}, {w.form.Label5, "送信先ソケット番号"},
        {w.form.Button3, "切断"},               {w.form.Label3, "送信文字列"}};
    for (const auto &[control, caption] : captions)
        QCOMPARE(control->property("text").toString(), caption);
    QCOMPARE(w.form.Edit1->text(), QString("50001"));
    QTemporaryDir dir;
    // Makes the form log a line while Japanese is in force; the line expected at the end is the
    // English one.
    QVERIFY(w.form.recording->start(dir.filePath("record.txt")));
    w.form.recording->stop();
    QCOMPARE(lines(w.form.Memo3).last(), QString("recording stopped"));
}

void TestMenus::exitClosesTheWindowAsTheButtonDoes()
{
    Window w;
    QCOMPARE(w.form.menus.exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The key goes to a text box with the focus, so this also shows that Ctrl+Q reaches the menu's
    // action from there.
    w.form.Memo2->setFocus();
    QTest::keyClick(w.form.Memo2, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.form.isVisible());
}

void TestMenus::editActsOnTheFocusedControl_data()
{
    // The value is the control's object name; the test finds the widget by it and looks up the
    // expected text under the same name.
    QTest::addColumn<QString>("control");
    QTest::newRow("received-text log") << "Memo1";
    QTest::newRow("status log") << "Memo3";
    QTest::newRow("send box") << "Memo2";
    QTest::newRow("port field") << "Edit1";
}

void TestMenus::editActsOnTheFocusedControl()
{
    QFETCH(QString, control);
    Window w;
    display::AppendLine(RecvMemo, "received 1");
    display::AppendLine(RecvMemo, "received 2");
    display::AppendLine(StatusMemo, "status");
    w.form.Memo2->setPlainText("typed");
    const QMap<QString, QString> all{
        {"Memo1", "received 1\nreceived 2"}, {"Memo3", "status"}, {"Memo2", "typed"}, {"Edit1", "50001"}};
    QWidget *target = w.form.findChild<QWidget *>(control);
    target->setFocus();
    // A known text on the clipboard means that a copy that did nothing cannot pass on what an
    // earlier row left there.
    QApplication::clipboard()->setText("before");
    // The actions are triggered directly, without keys, so it is the menu's own code that must
    // find the focused control. Each control holds a different text, so acting on the wrong one
    // shows.
    w.form.menus.selectAll->trigger();
    w.form.menus.copy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), all[control]);
}

// The menu shows the standard keys but does not take them from a control.
void TestMenus::controlsKeepTheirOwnCopyKey()
{
    Window w;
    // Counts how often the menu's Copy fires. The text must reach the clipboard with the count
    // still 0, which means that the log handled Ctrl+C itself, while the item goes on showing the
    // key.
    QSignalSpy copied(w.form.menus.copy, &QAction::triggered);
    display::AppendLine(RecvMemo, "received");
    w.form.Memo1->setFocus();
    QApplication::clipboard()->setText("before");
    QTest::keyClick(w.form.Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.form.Memo1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("received"));
    QCOMPARE(copied.size(), 0);
    QCOMPARE(w.form.menus.copy->shortcut(), QKeySequence(QKeySequence::Copy));
}

void TestMenus::arrivalTimesChoiceIsRemembered()
{
    // cleanup() does not touch this key, so the test removes it at the start, for a first run, and
    // again at the end.
    QSettings().remove(arrivalTimesKey);
    {
        // Each window in its own block stands for one run of the program: closing it and building
        // the next is what shows that the choice was stored.
        Window w;
        QVERIFY(w.form.menus.arrivalTimes->isCheckable());
        QVERIFY(!w.form.menus.arrivalTimes->isChecked());  // off at first
        // Built from local date and time, so the expected 09:08:07.654 is the same in every time
        // zone.
        const qint64 came = QDateTime(QDate(2026, 12, 15), QTime(9, 8, 7, 654)).toMSecsSinceEpoch();
        display::AppendLine(RecvMemo, "   5 : hello", came);
        QCOMPARE(w.form.Memo1->lineText(0), QString("   5 : hello"));
        w.form.menus.arrivalTimes->trigger();
        QVERIFY(w.form.menus.arrivalTimes->isChecked());
        // The line was added while times were off, so its time must have been kept all along. The
        // four blanks are one after the time and the three that the line itself begins with.
        QCOMPARE(w.form.Memo1->lineText(0), QString("09:08:07.654    5 : hello"));
    }
    QCOMPARE(QSettings().value(arrivalTimesKey).toBool(), true);
    {
        Window w;
        QVERIFY(w.form.menus.arrivalTimes->isChecked());
        QVERIFY(w.form.Memo1->showsArrivalTimes());
        // Switches it off again, so the third window checks that "off" is remembered as well as
        // "on".
        w.form.menus.arrivalTimes->trigger();
    }
    Window w;
    QVERIFY(!w.form.menus.arrivalTimes->isChecked());
    QVERIFY(!w.form.Memo1->showsArrivalTimes());
    QSettings().remove(arrivalTimesKey);
}

void TestMenus::lineEndsAreTheLineFormatAtFirst()
{
    forgetLineEnds();
    net::SetLineEnds({net::LineEnds::At::cr, {}});  // as a run before may have left them
    net::SetIdleFlush(100);
    // With nothing stored, building the window must put the defaults in force over the CR and 100
    // ms set above, not merely tick the right items.
    Window w;
    const LineEndsMenu &m = w.form.menus.lineEnds;
    QVERIFY(m.atLf->isChecked() && !m.atCr->isChecked() && !m.atAny->isChecked() && !m.atDelimiter->isChecked());
    QVERIFY(!m.show->isChecked() && !w.form.Memo1->showsLineEnds());
    QVERIFY(!m.idleFlush->isChecked());
    QCOMPARE(net::LineEndsInForce(), net::LineEnds{});
    QCOMPARE(net::IdleFlushMs(), 0);
}

void TestMenus::lineEndChoiceIsRemembered_data()
{
    QTest::addColumn<QString>("item");  // of the menu; "delimiter" asks for its bytes
    QTest::addColumn<QString>("written");
    // The enum value travels as an int, a type that test columns take as it is, and is cast back
    // in the test.
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("delimiter");
    using At = net::LineEnds::At;
    QTest::newRow("CR") << "cr" << "" << int(At::cr) << QByteArray();
    QTest::newRow("any") << "any" << "" << int(At::any) << QByteArray();
    // The second column is what the operator types, the four characters \x03; the last is the
    // single byte it stands for.
    QTest::newRow("ETX") << "delimiter" << "\\x03" << int(At::delimiter) << QByteArray("\x03");
    // The length 4 is needed: without it the byte array would end before the NUL and hold only
    // "END".
    QTest::newRow("a word and a NUL") << "delimiter" << "END\\0" << int(At::delimiter) << QByteArray("END\0", 4);
    QTest::newRow("back to LF") << "lf" << "" << int(At::lf) << QByteArray();
}

void TestMenus::lineEndChoiceIsRemembered()
{
    QFETCH(QString, item);
    QFETCH(QString, written);
    QFETCH(int, at);
    QFETCH(QByteArray, delimiter);
    forgetLineEnds();
    const net::LineEnds chosen{net::LineEnds::At(at), delimiter.toStdString()};
    // Takes the menu as an argument because the same item is looked up in two windows, one after
    // the other.
    const auto actionOf = [&](const LineEndsMenu &m) {
        return item == "lf" ? m.atLf : item == "cr" ? m.atCr : item == "any" ? m.atAny : m.atDelimiter;
    };
    {
        Window w;
        // LF is the default, so choosing it at once would show nothing; from CR it has to change
        // back.
        if (item == "lf")
            w.form.menus.lineEnds.atCr->trigger();  // from another choice
        actionOf(w.form.menus.lineEnds)->trigger();
        if (item == "delimiter")
            QVERIFY(answer(w.form, "lineEndDelimiter", written));
        QCOMPARE(net::LineEndsInForce(), chosen);
        QVERIFY(actionOf(w.form.menus.lineEnds)->isChecked());
    }
    // Puts the default back in force, so that the next window can have the choice only from the
    // stored settings.
    net::SetLineEnds({});
    Window w;
    QCOMPARE(net::LineEndsInForce(), chosen);
    QVERIFY(actionOf(w.form.menus.lineEnds)->isChecked());
    if (item == "delimiter")
        QVERIFY(w.form.menus.lineEnds.atDelimiter->text().contains(written));
}

void TestMenus::aDelimiterThatIsNoneChangesNothing_data()
{
    QTest::addColumn<QVariant>("given");  // null: the dialog cancelled
    QTest::newRow("cancelled") << QVariant();
    QTest::newRow("empty") << QVariant(QString(""));
    // The operator's text here is a\q, a backslash before a letter that makes no escape.
    QTest::newRow("an escape that is none") << QVariant(QString("a\\q"));
}

void TestMenus::aDelimiterThatIsNoneChangesNothing()
{
    QFETCH(QVariant, given);
    forgetLineEnds();
    Window w;
    const LineEndsMenu &m = w.form.menus.lineEnds;
    // Starts from CR and not from the default LF. A refused delimiter that fell back to the
    // default would otherwise look like one that changed nothing.
    m.atCr->trigger();
    m.atDelimiter->trigger();
    QVERIFY(m.atCr->isChecked());  // until bytes are given
    QVERIFY(answer(w.form, "lineEndDelimiter", given));
    // A text that was accepted but will not do brings up an error box; a cancelled dialog has
    // nothing to report, so none is awaited.
    if (!given.isNull())
        QVERIFY(waitFor([&] { return w.form.findChild<QMessageBox *>("lineEndDelimiterError") != nullptr; }));
    // The extra brackets keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(net::LineEndsInForce(), (net::LineEnds{net::LineEnds::At::cr, {}}));
    QVERIFY(m.atCr->isChecked() && !m.atDelimiter->isChecked());
    QCOMPARE(QSettings().value("receive/lineEnd").toString(), QString("cr"));
}

void TestMenus::lineEndsShownIsRemembered()
{
    forgetLineEnds();
    {
        Window w;
        // The line ends in a blank and came with CR LF, so there are both a trailing blank and two
        // end bytes to show.
        display::AppendLines(RecvMemo, std::vector<ReceivedLine>{{"   5 : hello ", 0, LineEnd::crlf}});
        QCOMPARE(w.form.Memo1->lineText(0), QString("   5 : hello "));
        w.form.menus.lineEnds.show->trigger();
        // The line already in the log is shown anew. Its trailing blank becomes U+2423 and the CR
        // and LF become U+240D and U+240A, while the blanks at the front and in the middle stay
        // blanks.
        QCOMPARE(w.form.Memo1->lineText(0), QString::fromUtf16(u"   5 : hello\u2423\u240D\u240A"));
    }
    Window w;
    QVERIFY(w.form.menus.lineEnds.show->isChecked() && w.form.Memo1->showsLineEnds());
    // Starts from the remembered "on" and switches it off; the stored value must follow.
    w.form.menus.lineEnds.show->trigger();
    QVERIFY(!w.form.Memo1->showsLineEnds());
    QCOMPARE(QSettings().value("view/lineEnds").toBool(), false);
}

void TestMenus::pauseForALineLeftUnendedIsRemembered()
{
    forgetLineEnds();
    {
        Window w;
        QAction *flush = w.form.menus.lineEnds.idleFlush;
        flush->trigger();
        // Triggering a checkable item would tick it at once, but the tick has to wait for the
        // dialog. The same holds after the dialog is cancelled below.
        QVERIFY(!flush->isChecked());  // until a pause is given
        QVERIFY(answer(w.form, "idleFlushPause", QVariant()));
        QVERIFY(!flush->isChecked());
        QCOMPARE(net::IdleFlushMs(), 0);
        flush->trigger();
        QVERIFY(answer(w.form, "idleFlushPause", 250));
        QVERIFY(flush->isChecked());
        QVERIFY(flush->text().contains("250 ms"));
        QCOMPARE(net::IdleFlushMs(), 250);
    }
    // With 0 in force, the 250 ms seen in the next window can only come from the settings.
    net::SetIdleFlush(0);
    {
        Window w;
        QVERIFY(w.form.menus.lineEnds.idleFlush->isChecked());
        QCOMPARE(net::IdleFlushMs(), 250);
        // Triggering the ticked item switches the pause off straight away, with no dialog to
        // answer.
        w.form.menus.lineEnds.idleFlush->trigger();
        QCOMPARE(net::IdleFlushMs(), 0);
    }
    Window w;
    QVERIFY(!w.form.menus.lineEnds.idleFlush->isChecked());
    QCOMPARE(net::IdleFlushMs(), 0);
}

void TestMenus::stopRecordingIsOfferedWhileRecording()
{
    // Declared before the window, so the folder is deleted only after the form that writes into it
    // is gone.
    QTemporaryDir dir;
    Window w;
    QVERIFY(!w.form.menus.stopRecording->isEnabled());
    QVERIFY(w.form.recording->start(dir.filePath("record.txt")));
    QVERIFY(w.form.menus.stopRecording->isEnabled());
    // Stopping through the menu must do all that goes with it: end the recording, grey the item
    // again and log the line.
    w.form.menus.stopRecording->trigger();
    QVERIFY(!w.form.recording->active());
    QVERIFY(!w.form.menus.stopRecording->isEnabled());
    QCOMPARE(lines(w.form.Memo3).last(), QString("recording stopped"));
}

void TestMenus::closeAsksOnlyWhenChosen_data()
{
    QTest::addColumn<bool>("ask");       // the menu item's choice
    QTest::addColumn<bool>("client");    // a connection is live
    QTest::addColumn<bool>("recording"); // a recording runs
    QTest::addColumn<QString>("by");     // "button", "Ctrl+Q" or "close" (the title bar's)
    QTest::addColumn<QString>("answer"); // empty: nothing is asked
    // The rows cover each way of closing and each reason to ask. Without the choice nothing is
    // asked even with both reasons there, and with the choice nothing is asked when neither is.
    QTest::newRow("not chosen: a connection live, the button") << false << true << false << "button" << "";
    QTest::newRow("not chosen: recording, Ctrl+Q") << false << false << true << "Ctrl+Q" << "";
    QTest::newRow("not chosen: both, the title bar") << false << true << true << "close" << "";
    QTest::newRow("chosen, nothing live") << true << false << false << "button" << "";
    QTest::newRow("chosen, a connection live, yes") << true << true << false << "button" << "Yes";
    QTest::newRow("chosen, a connection live, no") << true << true << false << "button" << "No";
    QTest::newRow("chosen, recording, Ctrl+Q, no") << true << false << true << "Ctrl+Q" << "No";
    QTest::newRow("chosen, both, the title bar, no") << true << true << true << "close" << "No";
    QTest::newRow("chosen, both, the title bar, yes") << true << true << true << "close" << "Yes";
}

// Exit closes at once, as the original does, unless the operator has chosen
// to be asked: then it asks while connections are live or a recording runs.
void TestMenus::closeAsksOnlyWhenChosen()
{
    QFETCH(bool, ask);
    QFETCH(bool, client);
    QFETCH(bool, recording);
    QFETCH(QString, by);
    QFETCH(QString, answer);
    QSettings().remove(askBeforeClosingKey);
    // A guard and not a last line, because a failed check returns early and would leave the choice
    // on for the tests that close windows later.
    const auto forget = qScopeGuard([] { QSettings().remove(askBeforeClosingKey); });
    QTemporaryDir dir;
    ShownForm w(true);
    TForm1 &form = w.form;
    QVERIFY(form.menus.askBeforeClosing);
    QVERIFY(form.menus.askBeforeClosing->isCheckable());
    QVERIFY(!form.menus.askBeforeClosing->isChecked());  // off at first
    QCOMPARE(form.menus.askBeforeClosing->text().remove('&'), QString("Ask Before Closing with Live Connections"));
    if (ask)
        form.menus.askBeforeClosing->trigger();
    // Optional, since only some rows connect. Declared after the form, it is also destroyed before
    // it.
    std::optional<ListedClient> connected;
    if (client) {
        // A free port in place of the form's default keeps the test clear of whatever else is
        // listening on the machine.
        form.Edit1->setText(QString::number(freePort()));
        form.Button1->click();
        connected.emplace(w, form.Edit1->text().toInt());
        QCOMPARE(form.ComboBox1->count(), 1);
    }
    if (recording)
        QVERIFY(form.recording->start(dir.filePath("record.txt")));
    // Has to exist before the window is closed, as the question comes up during the close itself.
    // In rows that expect no question it is set to Yes, and the count below must then be 0.
    Answering answering(answer == "No" ? QMessageBox::No : QMessageBox::Yes);
    if (by == "button")
        form.Button2->click();
    else if (by == "Ctrl+Q")
        QTest::keyClick(form.Memo2, Qt::Key_Q, Qt::ControlModifier);
    else
        form.close();
    QCOMPARE(answering.asked.size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty()) {
        const QString asked = answering.asked.value(0);
        // The question names only what is live: with a connection and no recording, the first text
        // must be there and the second must not.
        QCOMPARE(asked.contains("1 connection is live"), client);
        QCOMPARE(asked.contains("a recording is running"), recording);
    }
    // The window stays only after "No"; both "Yes" and no question at all close it.
    QCOMPARE(form.isVisible(), answer == "No");
    if (answer == "No") {
        // Nothing was stopped: the connection is served, the recording goes on.
        QCOMPARE(form.ComboBox1->count(), client ? 1 : 0);
        QCOMPARE(form.recording->active(), recording);
        display::AppendLine(StatusMemo, "still here");
        QCOMPARE(lines(form.Memo3).last(), QString("still here"));
    }
}

void TestMenus::askBeforeClosingIsRemembered()
{
    QSettings().remove(askBeforeClosingKey);
    {
        // Three windows in turn: off at first, on after being chosen, off after being chosen
        // again, each read from what the one before stored.
        Window w;
        QVERIFY(!w.form.menus.askBeforeClosing->isChecked());
        w.form.menus.askBeforeClosing->trigger();
        QVERIFY(w.form.menus.askBeforeClosing->isChecked());
    }
    QCOMPARE(QSettings().value(askBeforeClosingKey).toBool(), true);
    {
        Window w;
        QVERIFY(w.form.menus.askBeforeClosing->isChecked());
        w.form.menus.askBeforeClosing->trigger();
    }
    Window w;
    QVERIFY(!w.form.menus.askBeforeClosing->isChecked());
    QSettings().remove(askBeforeClosingKey);
}

void TestMenus::aboutNamesVersionQtAndLicence()
{
    Window w;
    // In place before the item is triggered, so the box is answered and its text kept in asked.
    Answering answering(QMessageBox::Ok);
    w.form.menus.about->trigger();
    QCOMPARE(answering.asked.size(), 1);
    const QString about = answering.asked.first();
    QVERIFY2(about.startsWith("lineserver 1.0\n"), qPrintable(about));
    // qVersion() is the Qt the program runs with, which can differ from the one it was built with.
    QVERIFY2(about.contains(QString("Qt %1").arg(qVersion())), qPrintable(about));
    QVERIFY2(about.contains("MIT License") && about.contains("2027 The lineserver developers"), qPrintable(about));
}

void TestMenus::charsetIsTheLocalesAtFirst()
{
    QSettings().remove(charsetKey);
    text::SetCharset("EUC-JP");  // as a run before may have left it
    Window w;
    const CharsetMenu &m = w.form.menus.charset;
    QCOMPARE(checkedCharsets(m), QStringList{m.locale->text()});
    QVERIFY(m.locale->text().contains(QString::fromStdString(text::LocaleCharset())));
    // An empty choice means "follow the locale", and the set in force is then the locale's. The
    // two are read apart, so a stored name that merely equals the locale's would not pass.
    QCOMPARE(text::CharsetChosen(), std::string());
    QCOMPARE(text::CharsetInForce(), text::LocaleCharset());
    QCOMPARE(m.other->text(), QString("&Other..."));
}

void TestMenus::charsetChoiceIsRemembered_data()
{
    QTest::addColumn<QString>("item");     // of the menu: a set's name, "locale", or "other" (asks)
    QTest::addColumn<QString>("written");  // in Other's dialog
    QTest::addColumn<QString>("chosen");
    // For the sets named in the menu, the item column is also the name expected to be chosen and
    // stored.
    for (const char *name : {"UTF-8", "Shift_JIS", "EUC-JP", "ISO-8859-1", "Windows-1252"})
        QTest::newRow(name) << name << "" << name;
    QTest::newRow("another by name") << "other" << "KOI8-R" << "KOI8-R";
    // The blanks around the name must be gone from the choice, from the item's text and from the
    // setting.
    QTest::newRow("another, with blanks about it") << "other" << " CP932 " << "CP932";
    QTest::newRow("back to the locale's") << "locale" << "" << "";
}

void TestMenus::charsetChoiceIsRemembered()
{
    QFETCH(QString, item);
    QFETCH(QString, written);
    QFETCH(QString, chosen);
    QSettings().remove(charsetKey);
    // Named sets are found by the item's data and not by its text, which carries an ampersand. A
    // name that is not in the menu falls through to locale or other.
    const auto actionOf = [&](const CharsetMenu &m) {
        for (QAction *named : m.named)
            if (named->data().toString() == item)
                return named;
        return item == "locale" ? m.locale : m.other;
    };
    {
        Window w;
        const CharsetMenu &m = w.form.menus.charset;
        if (item == "locale")
            m.named[1]->trigger();  // from another choice
        // Added before the set is chosen, so the checks below show that lines already in the log
        // are read again and not only new ones.
        display::AppendLines(RecvMemo, std::vector<ReceivedLine>{{"   5 : \xC6\xFC", 0, LineEnd::lf}});
        actionOf(m)->trigger();
        if (item == "other")
            QVERIFY(answer(w.form, "otherCharset", written));
        QCOMPARE(QString::fromStdString(text::CharsetChosen()), chosen);
        QVERIFY(actionOf(m)->isChecked());
        QCOMPARE(checkedCharsets(m).size(), 1);
        if (item == "other")
            QCOMPARE(m.other->text(), QString("&Other: %1...").arg(chosen));
        // The log is shown afresh in it.
        QCOMPARE(w.form.Memo1->lineText(0), "   5 : " + text::ShownText("\xC6\xFC"));
        // In EUC-JP the bytes C6 FC are one character. In UTF-8, C6 must be followed by a byte
        // from 80 to BF, which FC is not, so both are shown as escapes. The locale row expects the
        // same escapes, and so needs a locale whose set cannot read these bytes, such as UTF-8.
        if (item == "EUC-JP")
            QCOMPARE(w.form.Memo1->lineText(0), QString::fromUtf8("   5 : 日"));
        if (item == "UTF-8" || item == "locale")
            QCOMPARE(w.form.Memo1->lineText(0), QString("   5 : \\xC6\\xFC"));
    }
    QCOMPARE(QSettings().value(charsetKey).toString(), chosen);
    // Clears the choice in force but not the stored one, so the second window has to read it from
    // the settings.
    text::SetCharset({});
    Window w;
    QCOMPARE(QString::fromStdString(text::CharsetChosen()), chosen);
    QVERIFY(actionOf(w.form.menus.charset)->isChecked());
}

void TestMenus::aCharsetThatWillNotDoChangesNothing_data()
{
    QTest::addColumn<QVariant>("given");  // null: the dialog cancelled
    QTest::newRow("cancelled") << QVariant();
    QTest::newRow("empty") << QVariant(QString(""));
    QTest::newRow("unknown") << QVariant(QString("NO-SUCH-SET"));
    // A set that exists but writes ASCII characters as two bytes each, so it is refused like an
    // unknown one.
    QTest::newRow("not ASCII's") << QVariant(QString("UTF-16"));
}

void TestMenus::aCharsetThatWillNotDoChangesNothing()
{
    QFETCH(QVariant, given);
    QSettings().remove(charsetKey);
    Window w;
    const CharsetMenu &m = w.form.menus.charset;
    // Starts from a set chosen by name, so that "nothing changed" can be told from a fall back to
    // the locale's.
    m.named[2]->trigger();  // EUC-JP
    m.other->trigger();
    QVERIFY(m.named[2]->isChecked());  // until a name is given
    QVERIFY(answer(w.form, "otherCharset", given));
    // A name that was given and refused is reported in a box; cancelling is not, so there is none
    // to wait for.
    if (!given.isNull())
        QVERIFY(waitFor([&] { return w.form.findChild<QMessageBox *>("otherCharsetError") != nullptr; }));
    QCOMPARE(text::CharsetChosen(), std::string("EUC-JP"));
    QCOMPARE(checkedCharsets(m), QStringList{"&EUC-JP"});
    QCOMPARE(QSettings().value(charsetKey).toString(), QString("EUC-JP"));
}

void TestMenus::aCharsetNoLongerKnownIsTheLocales()
{
    // Stands for a setting left by a run that knew the set. The window must start on the locale's,
    // with no choice in force.
    QSettings().setValue(charsetKey, "NO-SUCH-SET");
    Window w;
    QVERIFY(w.form.menus.charset.locale->isChecked());
    QCOMPARE(text::CharsetChosen(), std::string());
}

// Makes a main() with a QApplication, which the widgets need. The moc output is included after it
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
