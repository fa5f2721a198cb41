#pragma once
// The program's texts in the operator's language: Japanese where the locale
// asks for it, English (the texts as written) elsewhere. The form's own
// captions and every log line are not translated.

#include <QLocale>
#include <QString>

// Loads the translation for the first of `locale`'s languages that is
// English or has one: the program's own texts, and Qt's (its buttons,
// dialogs, key names) where they are installed. Replaces what an earlier
// call loaded; puts it in force at once if the application exists. True
// when a translation was loaded. Needs no application object.
bool LoadTranslations(const QLocale &locale);

// Puts what LoadTranslations loaded in force for an application made since.
void InstallTranslations();

namespace app {

// `text` of `context` in the loaded translation, or as written; for texts
// wanted before the application exists, when tr() translates nothing.
// Spelled as Qt's own translate(), so that lupdate finds its texts.
QString translate(const char *context, const char *text);

}  // namespace app
