#pragma once
// The main window: its controls come from Unit1.ui; the handlers carry out
// the operator's commands.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "ui_Unit1.h"

class TForm1 final : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    // Handlers, named for their control and event. Each takes the sender.
    void Button2Click(QObject *Sender);  // Exit
    void FormCreate(QObject *Sender);
    void Button1Click(QObject *Sender);  // start listening
    // On Enter (key code 13), whatever the modifiers, sends the send box's
    // last line to the selected connection.
    void Memo2KeyDown(QObject *Sender, std::uint16_t &Key, Qt::KeyboardModifiers Shift);
    void ComboBox1Change(QObject *Sender);
    void Button3Click(QObject *Sender);  // disconnect

    // Number of lines in a text: its LF bytes, plus one if it is not empty.
    static int CountLines(const std::string &text);

    int Listening = 0;  // 1 once a listener has been started

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void completeTypedEntry(const QString &typed);
    bool erasingInComboBox_ = false;
};

// The one main window, set by start-up.
extern TForm1 *Form1;

// The program: creates the application and the main window, runs until the
// window closes; returns 0. `started`, if given, runs once the window is shown.
int RunApplication(int &argc, char **argv, const std::function<void(TForm1 &)> &started = {});

// The standard display of an error that reached the top: a message box with
// an error icon, the program's name as its title, and the message, with "."
// added when it is not empty and its last character sorts after ".".
void ShowException(const QString &message);
QString ExceptionText(const QString &message);

// Runs `handler`; what it throws is shown with ShowException, and the caller
// goes on. Every event handler runs through it, as the message loop of the
// original platform ran them: an exception must never unwind through Qt.
void ShowingExceptions(const std::function<void()> &handler) noexcept;
