// The commands file: its lines good and bad, sequences and their errors by
// line, and a file written and read back.

#include "commandsfile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <string>

using commands::Command;
using commands::Step;
using commands::StepKind;

// Lets a Command travel in a QVariant, which is how QtTest keeps a data table's columns. It stands
// at global scope, as the macro requires, and before the first addColumn and QFETCH of a Command,
// which would not compile without it.
Q_DECLARE_METATYPE(commands::Command)

namespace {

// The send step the parser should give: `written` is the text as it stands in the file, escapes
// and all, and `bytes` is what those escapes come to. `bytes` is a std::string so that it can hold
// a zero byte.
Step send(const char *written, const std::string &bytes)
{
    return {StepKind::send, QString::fromUtf8(written), bytes, 0};
}

// A command of one send step with every option left at its default; rows that need a repeat or "to
// all" set those fields on the result.
Command plain(const char *name, const char *written, const std::string &bytes)
{
    Command c;
    c.name = QString::fromUtf8(name);
    c.steps = {send(written, bytes)};
    return c;
}

}  // namespace

// QtTest runs commandLines once for each row that commandLines_data adds, pairing the two by name,
// so renaming one means renaming both.
class TestCommandsFile : public QObject {
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
    void sequencesAndErrorsByLine();
    void roundTrip();
};

// An empty `error` marks a row whose line must parse to `command`. In the other rows the error
// text must match exactly, and Command{} only fills the column.
void TestCommandsFile::commandLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Command>("command");
    // Two rows share this value, so "every 100ms times 5" and "times 5 every 100ms" must give
    // equal commands.
    Command every = plain("ticks", "TICK", "TICK");
    every.everyMs = 100;
    every.times = 5;
    Command toAll = plain("all", "hi", "hi");
    toAll.toAll = true;
    // Copied after toAll is set, so it carries both options; intervals are kept in milliseconds,
    // so "every 2s" is 2000.
    Command optionsAnyOrder = toAll;
    optionsAnyOrder.everyMs = 2000;
    // No text after the arrow, and no steps below, still gives one send step, with no bytes in it.
    Command emptyLine = plain("blank", "", "");
    Command untilStopped = plain("beat", "B", "B");
    untilStopped.everyMs = 1;
    QTest::newRow("plain") << "hello => HELLO" << "" << plain("hello", "HELLO", "HELLO");
    QTest::newRow("escapes") << "hello => HELLO\\x21" << "" << plain("hello", "HELLO\\x21", "HELLO!");
    // The length is given because the bytes hold a NUL, where a plain C string would end: 10 for
    // AT+STATUS?, then CR, NUL and one backslash make 13.
    QTest::newRow("CR, NUL and backslash") << "status => AT+STATUS?\\r\\0\\\\"
                                           << "" << plain("status", "AT+STATUS?\\r\\0\\\\", std::string("AT+STATUS?\r\0\\", 13));
    QTest::newRow("repeat") << "ticks => TICK every 100ms times 5" << "" << every;
    QTest::newRow("times before every") << "ticks => TICK times 5 every 100ms" << "" << every;
    QTest::newRow("until stopped") << "beat => B every 1ms" << "" << untilStopped;
    QTest::newRow("to all") << "all => hi to all" << "" << toAll;
    QTest::newRow("options in any order") << "all => hi to all every 2s" << "" << optionsAnyOrder;
    // Spaces around the name and the text are dropped, while the double ones inside stay.
    QTest::newRow("spaces inside kept") << "a  b =>  c  d " << "" << plain("a  b", "c  d", "c  d");
    // Only the first arrow divides name from text.
    QTest::newRow("arrow in the text") << "arrow => a => b" << "" << plain("arrow", "a => b", "a => b");
    QTest::newRow("an empty line") << "blank =>" << "" << emptyLine;
    QTest::newRow("missing arrow") << "hello HELLO" << "missing '=>'" << Command{};
    QTest::newRow("missing name") << "=> HELLO" << "missing name" << Command{};
    QTest::newRow("bad escape") << "x => a\\qb" << "bad escape: \\q is no escape (\\r \\n \\t \\0 \\\\ \\xHH)" << Command{};
    QTest::newRow("half a hex escape") << "x => a\\x4" << "bad escape: \\x needs two hex digits" << Command{};
    QTest::newRow("interval without unit") << "x => a every 100" << "bad interval '100'" << Command{};
    QTest::newRow("interval of nothing") << "x => a every 0ms" << "bad interval '0ms'" << Command{};
    // One second past the longest interval, 3600s.
    QTest::newRow("interval over an hour") << "x => a every 3601s" << "bad interval '3601s'" << Command{};
    QTest::newRow("count of nothing") << "x => a every 1s times 0" << "bad count '0'" << Command{};
    QTest::newRow("count not a number") << "x => a every 1s times five" << "bad count 'five'" << Command{};
    QTest::newRow("times without every") << "x => a times 5" << "'times' needs 'every'" << Command{};
    QTest::newRow("every twice") << "x => a every 1s every 2s" << "'every' given twice" << Command{};
    // One byte over the limit, so the row fails if the bound moves up by even one.
    QTest::newRow("too long") << QString("x => ") + QString(9999, 'a')
                              << "text is too long (9999 bytes, at most 9998)" << Command{};
    QTest::newRow("a step with no command") << "  send A" << "a step belongs under a command with no text"
                                            << Command{};
}

// A failed QCOMPARE returns from the test, so the sizes are compared before anything is indexed.
// Name and bytes are compared ahead of the whole command to make a failure say what differs; the
// last == covers the remaining fields.
void TestCommandsFile::commandLines()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    QFETCH(Command, command);
    const commands::Parsed parsed = commands::ParseCommands(line);
    if (error.isEmpty()) {
        QCOMPARE(parsed.errors.size(), size_t(0));
        QCOMPARE(parsed.commands.size(), size_t(1));
        QCOMPARE(parsed.commands[0].name, command.name);
        QCOMPARE(parsed.commands[0].steps.size(), command.steps.size());
        QCOMPARE(parsed.commands[0].steps[0].bytes, command.steps[0].bytes);
        QVERIFY(parsed.commands[0] == command);
    } else {
        // A wrong line gives no command at all and exactly one error; lines count from 1.
        QCOMPARE(parsed.commands.size(), size_t(0));
        QCOMPARE(parsed.errors.size(), size_t(1));
        QCOMPARE(parsed.errors[0].line, 1);
        QCOMPARE(parsed.errors[0].what, error);
    }
}

// Steps are the indented lines under a command with no text; comments and
// blank lines count as lines; each wrong line is named, and the steps of a
// wrong command are not read.
void TestCommandsFile::sequencesAndErrorsByLine()
{
    const char *text = "# commands\n"
                       "login => every 10s\n"
                       "  send USER admin\n"
                       "\n"
                       "  # the device answers\n"
                       "  expect ^OK within 2s\n"
                       "\twait 200ms\n"
                       "  expect READY\n"
                       "  send\n"
                       "bad login =>\n"
                       "  sned x\n"
                       "  wait 5\n"
                       "  expect (unclosed within 1s\n"
                       "hello => HELLO\n"
                       "  send B\n"
                       "hello => again\n"
                       "wrong => a every 1x\n"
                       "  send C\n";
    const commands::Parsed parsed = commands::ParseCommands(QString::fromUtf8(text));
    // bad login is kept though all three of its steps are wrong, while the second hello and wrong
    // are dropped for errors in their own lines. A command in the list may therefore lack steps,
    // and only the errors tell.
    QCOMPARE(parsed.commands.size(), size_t(3));
    const Command &login = parsed.commands[0];
    QVERIFY(login.sequence);
    QCOMPARE(login.everyMs, 10000);
    // The blank line and the indented comment neither end the sequence nor become steps, and a tab
    // indents as well as spaces do.
    QCOMPARE(login.steps.size(), size_t(5));
    QCOMPARE(login.steps[0], send("USER admin", "USER admin"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(login.steps[1], (Step{StepKind::expect, "^OK", "", 2000}));
    QCOMPARE(login.steps[2], (Step{StepKind::wait, "", "", 200}));
    QCOMPARE(login.steps[3], (Step{StepKind::expect, "READY", "", commands::defaultExpectMs}));
    QCOMPARE(login.steps[4], send("", ""));
    QCOMPARE(parsed.commands[1].name, QString("bad login"));
    QCOMPARE(parsed.commands[2].name, QString("hello"));
    QStringList errors;
    for (const commands::ParseError &e : parsed.errors)
        errors << replies::FileErrorText("c.txt", e);
    QCOMPARE(errors, (QStringList{"c.txt:11: unknown step 'sned'", "c.txt:12: bad delay '5'",
                                  "c.txt:13: invalid regex: missing closing parenthesis at offset 9",
                                  "c.txt:15: a step belongs under a command with no text",
                                  "c.txt:16: name 'hello' is used before, on line 14",
                                  "c.txt:17: bad interval '1x'"}));
    QCOMPARE(replies::FileErrorsText("c.txt", parsed.errors), errors.join('\n'));
}

void TestCommandsFile::roundTrip()
{
    // This text must already be in the form FormatCommands writes, as it is compared character for
    // character: `every` before `times`, two spaces before a step, no comments or blank lines, and
    // 2s rather than 2000ms. \x21 must come back as written, not as the '!' it stands for.
    const char *text = "hello => HELLO\\x21\n"
                       "status => AT+STATUS?\\r\n"
                       "ticks => TICK every 100ms times 5\n"
                       "blank =>\n"
                       "all => to everyone to all\n"
                       "login => every 2s times 3\n"
                       "  send USER admin\n"
                       "  expect ^OK\\s*$ within 2s\n"
                       "  wait 200ms\n"
                       "  send\n";
    const commands::Parsed parsed = commands::ParseCommands(QString::fromUtf8(text));
    QVERIFY(parsed.errors.empty());
    QCOMPARE(commands::FormatCommands(parsed.commands), QString::fromUtf8(text));
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.commands");
    QVERIFY(commands::WriteCommandsFile(path, commands::FormatCommands(parsed.commands), nullptr));
    commands::Parsed read;
    QVERIFY(commands::ReadCommandsFile(path, read));
    QVERIFY(read.commands == parsed.commands);
    QVERIFY(!commands::ReadCommandsFile(dir.filePath("none"), read));
    QCOMPARE(read.errors.size(), size_t(1));
    QCOMPARE(read.errors[0].line, 0);
}

// Five lines, the first at once, then one every 100 ms, each said as
// Enter's are; then nothing more.

QTEST_GUILESS_MAIN(TestCommandsFile)
#include "tst_commandsfile.moc"
