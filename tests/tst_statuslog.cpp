// The status log: a log the operator may type into. Driven as a person
// would, with real keys, the context menu and the clipboard on a shown view,
// its lines logged through the display as the workers log them.

#include "accessibility.h"
#include "display.h"
#include "fixtures.h"
#include "logview.h"
#include "logviewtesting.h"
#include "showntext.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <string>

using namespace support;

namespace {

// The status log bound to the display, shown, with the focus, holding `logged`.
struct Status {
    explicit Status(const QStringList &logged = {})
    {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(15);
        log.setFont(font);
        log.setReadOnly(false);
        log.resize(377, 217);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.activateWindow();
        log.setFocus();
        for (const QString &line : logged)
            display::AppendLine(StatusMemo, line.toStdString());
    }
    Targets t;
    LogView &log = t.status;
};

// Steps as the operator takes them: "=text" types the text, anything else
// names a key ("Left", "Shift+Home", "Return").
void operate(QWidget *widget, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step.startsWith('=')) {
            QTest::keyClicks(widget, step.mid(1));
            continue;
        }
        const QKeySequence key(step);
        QVERIFY2(!key.isEmpty(), qPrintable(step));
        QTest::keyClick(widget, key[0].key(), key[0].keyboardModifiers());
    }
}

QMenu *menuOf(LogView &log)
{
    const QPoint where(20, 20);
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, log.viewport()->mapToGlobal(where));
    QCoreApplication::sendEvent(log.viewport(), &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QAction *actionOf(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text().section('\t', 0, 0) == text)
            return a;
    return nullptr;
}

// Bytes for a line of `size`: Japanese, a control character and words.
std::string longLine(size_t size)
{
    std::string out = "\xE5\x8F\x97\xE4\xBF\xA1\x1b ";
    for (int i = 0; out.size() < size; ++i)
        out += "w" + std::to_string(i) + ' ';
    out.resize(size);
    return out;
}

}  // namespace

class TestStatusLog : public QObject {
    Q_OBJECT

private slots:
    void typedTextStaysAndLinesFollowIt_data();
    void typedTextStaysAndLinesFollowIt();
    void typingIntoAnEmptyLog_data();
    void typingIntoAnEmptyLog();
    void pasteAndCut();
    void readOnlyLogTakesNoTyping();
    void contextMenu();
    void longLineIsWholeAndCopiedExactly();
    void selectAllCopiesEveryLine();
    void screenReaderEditsOnlyTheTypedText();
};

void TestStatusLog::typedTextStaysAndLinesFollowIt_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("typed");  // the log's lines after "one", "two" were logged
    QTest::newRow("typed at the end") << QStringList{"=abc"} << QStringList{"one", "twoabc"};
    QTest::newRow("Enter begins a line") << QStringList{"=a", "Return", "=b"} << QStringList{"one", "twoa", "b"};
    QTest::newRow("Enter alone") << QStringList{"Return"} << QStringList{"one", "two", ""};
    QTest::newRow("typed in the middle of the typed text")
        << QStringList{"=ac", "Left", "=b"} << QStringList{"one", "twoabc"};
    QTest::newRow("Backspace stops at the last line logged")
        << QStringList{"=ab", "Backspace", "Backspace", "Backspace", "Backspace"} << QStringList{"one", "two"};
    QTest::newRow("Backspace joins typed lines")
        << QStringList{"=a", "Return", "Backspace", "=b"} << QStringList{"one", "twoab"};
    QTest::newRow("Delete in the typed text") << QStringList{"=abc", "Left", "Left", "Delete"} << QStringList{"one", "twoac"};
    QTest::newRow("Delete on a logged line does nothing")
        << QStringList{"Ctrl+Home", "Delete", "Backspace"} << QStringList{"one", "two"};
    QTest::newRow("typing on a logged line goes to the end")
        << QStringList{"Ctrl+Home", "=x"} << QStringList{"one", "twox"};
    QTest::newRow("a selection of logged text is left alone")
        << QStringList{"Ctrl+Home", "Shift+End", "=x"} << QStringList{"one", "twox"};
    QTest::newRow("a selection of typed text is typed over")
        << QStringList{"=abc", "Shift+Left", "Shift+Left", "=X"} << QStringList{"one", "twoaX"};
    QTest::newRow("Backspace takes a selection of typed text")
        << QStringList{"=a", "Return", "=bc", "Shift+Home", "Backspace"} << QStringList{"one", "twoa", ""};
    QTest::newRow("a selection reaching into logged text is left alone")
        << QStringList{"=ab", "Ctrl+Shift+Home", "Backspace", "=x"} << QStringList{"one", "twoabx"};
}

// As the text box it replaces: what the operator types stays where it is,
// the next line logged comes after it, and typing goes on after that line.
void TestStatusLog::typedTextStaysAndLinesFollowIt()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, typed);
    Status s({"one", "two"});
    operate(&s.log, steps);
    QCOMPARE(lines(&s.log), typed);

    display::AppendLine(StatusMemo, "three");
    QCOMPARE(lines(&s.log), typed + QStringList{"three"});
    QTest::keyClicks(&s.log, "z");
    QTest::keyClick(&s.log, Qt::Key_Backspace);
    QTest::keyClick(&s.log, Qt::Key_Backspace);  // the line logged stays as it came
    QTest::keyClicks(&s.log, "y");
    QCOMPARE(lines(&s.log), typed + QStringList{"threey"});
}

void TestStatusLog::typingIntoAnEmptyLog_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("after");  // once "next" is logged
    QTest::newRow("a note") << QStringList{"=note"} << QStringList{"note", "next"};
    QTest::newRow("Enter alone") << QStringList{"Return"} << QStringList{"", "", "next"};
    QTest::newRow("typed and taken back") << QStringList{"=ab", "Backspace", "Backspace"} << QStringList{"next"};
}

void TestStatusLog::typingIntoAnEmptyLog()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, after);
    Status s;
    operate(&s.log, steps);
    display::AppendLine(StatusMemo, "next");
    QCOMPARE(lines(&s.log), after);
}

void TestStatusLog::pasteAndCut()
{
    Status s({"logged"});
    QApplication::clipboard()->setText("a\r\nb\rc");
    QTest::keyClick(&s.log, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(lines(&s.log), (QStringList{"loggeda", "b", "c"}));

    // Cut takes the operator's own text only.
    QTest::keyClick(&s.log, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&s.log, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&s.log, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), "\nc");
    QCOMPARE(lines(&s.log), (QStringList{"loggeda", "b"}));
    s.log.selectAll();
    QTest::keyClick(&s.log, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(lines(&s.log), (QStringList{"loggeda", "b"}));
    QCOMPARE(QApplication::clipboard()->text(), "\nc");
}

void TestStatusLog::readOnlyLogTakesNoTyping()
{
    Status s({"logged"});
    s.log.setReadOnly(true);
    QApplication::clipboard()->setText("pasted");
    operate(&s.log, {"=typed", "Return", "Backspace", "Ctrl+V"});
    QCOMPARE(lines(&s.log), QStringList{"logged"});
    QVERIFY(!s.log.testAttribute(Qt::WA_InputMethodEnabled));
    s.log.setReadOnly(false);
    QVERIFY(s.log.testAttribute(Qt::WA_InputMethodEnabled));
    // What an input method composes is typed once committed.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("受信"));
    QCoreApplication::sendEvent(&s.log, &composed);
    QCOMPARE(lines(&s.log), QStringList{"logged受信"});
}

// As a text box's menu: cut, copy, paste, delete and select all, each
// enabled when it can act, the shortcuts shown.
void TestStatusLog::contextMenu()
{
    Status s({"logged"});
    QApplication::clipboard()->setText("pasted");
    QMenu *menu = menuOf(s.log);
    QVERIFY(menu);
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().section('\t', 0, 0);
    QCOMPARE(texts, (QStringList{"Cu&t", "&Copy", "&Paste", "Delete", "Select All"}));
    QCOMPARE(actionOf(menu, "&Paste")->text().section('\t', 1),
             QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText));
    QVERIFY(!actionOf(menu, "Cu&t")->isEnabled());
    QVERIFY(!actionOf(menu, "&Copy")->isEnabled());
    QVERIFY(!actionOf(menu, "Delete")->isEnabled());
    QVERIFY(actionOf(menu, "Select All")->isEnabled());
    actionOf(menu, "&Paste")->trigger();
    menu->close();
    QCOMPARE(lines(&s.log), QStringList{"loggedpasted"});

    // A selection of the typed text may be cut or deleted; one of logged text only copied.
    QTest::keyClick(&s.log, Qt::Key_Left, Qt::ShiftModifier);
    menu = menuOf(s.log);
    QVERIFY(menu);
    QVERIFY(actionOf(menu, "Cu&t")->isEnabled());
    actionOf(menu, "Delete")->trigger();
    menu->close();
    QCOMPARE(lines(&s.log), QStringList{"loggedpaste"});
    s.log.selectAll();
    menu = menuOf(s.log);
    QVERIFY(menu);
    QVERIFY(actionOf(menu, "&Copy")->isEnabled());
    QVERIFY(!actionOf(menu, "Cu&t")->isEnabled());
    QVERIFY(!actionOf(menu, "Delete")->isEnabled());
    actionOf(menu, "&Copy")->trigger();
    menu->close();
    QCOMPARE(QApplication::clipboard()->text(), "loggedpaste");
}

// A line as long as a send can log ("send to %d : |%s|" with 9,998 bytes)
// at the end of a long log: kept whole, its bytes as they came, copied as shown.
void TestStatusLog::longLineIsWholeAndCopiedExactly()
{
    Status s;
    for (int i = 0; i < 100000; ++i)
        display::AppendLine(StatusMemo, "comm socket no=" + std::to_string(i));
    const std::string line = "send to 7 : |" + longLine(9998) + "|";
    display::AppendLine(StatusMemo, line);
    display::AppendLine(StatusMemo, "after");
    QCOMPARE(s.log.lineCount(), 100002);
    QCOMPARE(s.log.line(100000), std::string_view(line));
    QCOMPARE(s.log.lineText(100000), text::ShownText(line));

    // Selected with the keys from its start to the end of the log, and copied.
    QTest::keyClick(&s.log, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&s.log, Qt::Key_Up);
    QTest::keyClick(&s.log, Qt::Key_Home);
    while (logview::testing::caret(s.log).column > 0) {  // up its wrapped rows to its first
        QTest::keyClick(&s.log, Qt::Key_Up);
        QTest::keyClick(&s.log, Qt::Key_Home);
    }
    QCOMPARE(logview::testing::caret(s.log).line, qsizetype(100000));
    QTest::keyClick(&s.log, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&s.log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), text::ShownText(line) + "\nafter");
}

void TestStatusLog::selectAllCopiesEveryLine()
{
    Status s;
    QStringList expected;
    for (int i = 0; i < 200000; ++i) {
        const std::string line = i % 1000 == 0 ? std::string() : "connection of socket " + std::to_string(i) + " is closed";
        display::AppendLine(StatusMemo, line);
        expected << QString::fromStdString(line);
        if (i == 1234) {
            QTest::keyClicks(&s.log, "operator");
            expected.last() += "operator";
        }
    }
    QTest::keyClick(&s.log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&s.log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected.join('\n'));
}

// What a screen reader gets of an editable log, and what it may change.
void TestStatusLog::screenReaderEditsOnlyTheTypedText()
{
    Status s({"one", "two"});
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&s.log);
    QVERIFY(accessible);
    QVERIFY(!accessible->state().readOnly);
    QVERIFY(accessible->state().editable);
    QAccessibleEditableTextInterface *edit = accessible->editableTextInterface();
    QVERIFY(edit);
    edit->insertText(7, "!");  // after "two"
    edit->deleteText(0, 3);    // "one": logged, left as it came
    QCOMPARE(lines(&s.log), (QStringList{"one", "two!"}));

    {
        const Heard heard;
        QTest::keyClicks(&s.log, "x");
        QTest::keyClick(&s.log, Qt::Key_Backspace);
        QCOMPARE(Heard::count(QAccessible::TextInserted), size_t(1));
        QCOMPARE(Heard::count(QAccessible::TextRemoved), size_t(1));
    }
    QCOMPARE(accessible->textInterface()->text(0, accessible->textInterface()->characterCount()), "one\ntwo!");

    s.log.setReadOnly(true);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(!accessible->editableTextInterface());
}

QTEST_MAIN(TestStatusLog)
#include "tst_statuslog.moc"
