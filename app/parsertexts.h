#pragma once
// What Qt's command-line parser writes itself (the usage line, the heading,
// the help and version options, its error messages), in the operator's
// language. Qt's parser translates through the application object, and the
// command line is read before there is one.

#include <QString>
#include <QStringList>

// The parser's help text for the program `name`, its own parts translated;
// `descriptions` are the program's options' own, as given to the parser,
// by which a description in a language of wide characters is wrapped to
// the terminal's columns.
QString TranslateParserHelp(QString help, const QString &name, QStringList descriptions);

// One of the parser's error messages, translated; any other as it is.
QString TranslateParserError(const QString &error);
