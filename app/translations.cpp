#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <array>
#include <memory>

namespace {

// The program's own, then Qt's.
std::array<std::unique_ptr<QTranslator>, 2> &loaded()
{
    static std::array<std::unique_ptr<QTranslator>, 2> translators;
    return translators;
}

void putInForce(bool inForce)
{
    if (!QCoreApplication::instance())
        return;
    for (const std::unique_ptr<QTranslator> &translator : loaded()) {
        if (!translator)
            continue;
        if (inForce)
            QCoreApplication::installTranslator(translator.get());
        else
            QCoreApplication::removeTranslator(translator.get());
    }
}

// `name` in `folder`, or a shorter name (lineserver_ja_JP, then
// lineserver_ja); null when there is none.
std::unique_ptr<QTranslator> loadFile(const QString &name, const QString &folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder))
        return nullptr;
    return translator;
}

}  // namespace

bool LoadTranslations(const QLocale &locale)
{
    putInForce(false);
    loaded() = {};
    for (QString language : locale.uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        // The texts are written in English: one who reads English first
        // reads them as written, though a later language has a translation.
        if (language == QLatin1String("C") || language.startsWith(QLatin1String("en")))
            break;
        loaded()[0] = loadFile(QStringLiteral("lineserver_") + language, QStringLiteral(":/i18n"));
        if (loaded()[0]) {
            loaded()[1] = loadFile(QStringLiteral("qtbase_") + language,
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
            break;
        }
    }
    putInForce(true);
    return loaded()[0] != nullptr;
}

void InstallTranslations()
{
    putInForce(true);
}

QString app::translate(const char *context, const char *text)
{
    for (const std::unique_ptr<QTranslator> &translator : loaded()) {
        if (!translator)
            continue;
        const QString translated = translator->translate(context, text);
        if (!translated.isEmpty())
            return translated;
    }
    return QString::fromUtf8(text);
}
