#include "englishnumber.h"

#include <QLocale>

namespace text {

QString EnglishNumber(qint64 n)
{
    // The window's texts are English whatever the system's language, and
    // so are the digits' groups in them.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(n);
}

}  // namespace text
