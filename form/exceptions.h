#pragma once
// The standard display of an error that reached the top, and the guard every
// event handler runs through: an exception must never unwind through Qt.

#include <QString>

#include <functional>

// A message box with an error icon, the program's name as its title, and the
// message, with "." added when it is not empty and its last character sorts
// after ".".
void ShowException(const QString &message);
QString ExceptionText(const QString &message);

// Runs `handler`; what it throws is shown with ShowException, and the caller
// goes on, as the message loop of the original platform ran handlers.
void ShowingExceptions(const std::function<void()> &handler) noexcept;
