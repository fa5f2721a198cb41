/*
 * Catches what an event handler throws and shows it in a message box that blocks until dismissed.
 */
#include "exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>

QString ExceptionText(const QString &message)
{
    // Compared by character code: a letter, a digit or "?" gets the period, "!" and ")" do not.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowException(const QString &message)
{
    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QMessageBox::critical(nullptr, title, ExceptionText(message), QMessageBox::Ok);
}

void ShowingExceptions(const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const std::exception &e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // What is not a std::exception carries no text to show.
        ShowException(QString());
    }
}
