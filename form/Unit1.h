#pragma once
// The main window: its controls come from Unit1.ui; the handlers carry out
// the operator's commands.

#include <QPersistentModelIndex>
#include <QWidget>

#include <cstdint>
#include <string>

#include "menus.h"
#include "logcommands.h"
#include "ui_Unit1.h"

class Recording;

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
    // Sends the line that Enter sends to every connection in the socket
    // list, each said as Enter's is.
    void SendToAll();

    // Number of lines in a text: its LF bytes, plus one if it is not empty.
    static int CountLines(const std::string &text);

    int Listening = 0;  // 1 once a listener has been started

    // Find, filter, save and clear in the logs, for menus to offer.
    const LogCommands &logCommands() const { return logCommands_; }
    // Added to the original window: recording received lines, and the menus.
    Recording *recording = nullptr;  // owned by the form
    Menus menus;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::string sendBoxLine() const;
    void sendTo(int socket, const std::string &line);
    void completeTypedEntry(const QString &typed);
    void followListSelection();
    void settleListSelection();
    // Socket `socket`'s entry becomes the operator's choice, if it is listed.
    void chooseSocket(int socket);
    // What the disconnect button does to the chosen socket, done to `socket`;
    // with an `id`, only if `socket` still names that connection.
    void disconnectSocket(int socket, std::uint64_t id);
    void addConnectionsWindow();
    bool erasingInComboBox_ = false;
    bool settlingList_ = false;             // a settling of the list's selection is on its way
    QPersistentModelIndex shownChoice_;     // the choice the list's selection last showed
    LogCommands logCommands_;
};

// The one main window, set by start-up.
extern TForm1 *Form1;
