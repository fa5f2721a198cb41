#pragma once
// A font as Qt's own text boxes describe it to a screen reader, in a text
// attribute run ("font-family:...;font-size:...;").

#include <QString>

class QFont;

QString FontAttributes(const QFont &font);
