#pragma once
// The menus' small questions: dialogs that block nothing, the window's
// until they close, so that lines keep coming while the operator answers.

class QInputDialog;
class QString;
class QWidget;

// A question for a text, `name` its object name; the caller sets its value
// and what its answer does, then opens it.
QInputDialog *Question(QWidget &form, const QString &name, const QString &title, const QString &label);

// A warning, opened at once.
void Warn(QWidget &form, const QString &name, const QString &title, const QString &text);
