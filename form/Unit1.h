#pragma once
// The main window: its controls come from Unit1.ui; the handlers carry out
// the operator's commands.

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "menus.h"
#include "logcommands.h"
#include "ui_Unit1.h"

class Recording;
class SendTools;
class WindowFit;

class TForm1 final : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    // Handlers, named for their control and event. Each takes the sender.
    void Button2Click(QObject *Sender);  // Exit
    void FormCreate(QObject *Sender);
    void Button1Click(QObject *Sender);  // start listening
    // On Enter (key code 13), whatever the modifiers, sends the send box's
    // last line to the selected connection. A line that stands for no bytes
    // (a malformed escape or hex) is not sent, said in the status log, and
    // the key is taken (Key = 0): the line stays the last, to be mended.
    void Memo2KeyDown(QObject *Sender, std::uint16_t &Key, Qt::KeyboardModifiers Shift);
    void ComboBox1Change(QObject *Sender);
    void Button3Click(QObject *Sender);  // disconnect
    // Sends the line that Enter sends to every connection in the socket
    // list, each said as Enter's is.
    void SendToAll();

    // Number of lines in a text: its LF bytes, plus one if it is not empty.
    static int CountLines(const std::string &text);

    int Listening = 0;  // 1 once a listener has been started

    // A digit typed this soon after a digit in the socket list goes on to
    // the list, although the first moved the focus to the send box: a
    // number of more than one digit is typed whole.
    static constexpr int listDigitsMs = 1000;

    // Find, filter, save and clear in the logs, for menus to offer.
    const LogCommands &logCommands() const { return logCommands_; }
    // Added to the original window: recording received lines, and the menus.
    Recording *recording = nullptr;  // owned by the form
    Menus menus;
    // History, commands, repeats and files, sent as Enter sends.
    SendTools *sendTools = nullptr;  // owned by the form
    // The logs and the send box taking the window's room, when chosen.
    WindowFit *fit = nullptr;  // owned by the form

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString sendBoxLine() const;
    // The bytes of the send box's last line, read as the Sending menu says;
    // nothing, after saying why in the status log, when it stands for none.
    std::optional<std::string> lineToSend() const;
    // The same for any line typed in the box.
    std::optional<std::string> bytesToSend(const QString &typed) const;
    // `origin`: what the received-text log says sent it, when it shows sent lines.
    void sendTo(int socket, const std::string &line, const char *origin = "typed");
    std::vector<int> listedSockets() const;
    void completeTypedEntry(const QString &typed);
    void followListSelection();
    void settleListSelection();
    void choosePickedInPopup();
    // Socket `socket`'s entry becomes the operator's choice, if it is listed.
    void chooseSocket(int socket);
    // What the disconnect button does to the chosen socket, done to `socket`;
    // with an `id`, only if `socket` still names that connection.
    void disconnectSocket(int socket, std::uint64_t id);
    void addConnectionsWindow();
    bool erasingInComboBox_ = false;
    QElapsedTimer listDigit_;               // since a digit was typed in the list; invalid after any other key
    QString typedInList_;                   // what the operator typed in the list's field, without its completion
    bool settlingList_ = false;             // a settling of the list's selection is on its way
    QPersistentModelIndex shownChoice_;     // the choice the list's selection last showed
    QPersistentModelIndex pickedInPopup_;   // selected in the open popup by a screen reader
    LogCommands logCommands_;
};

// The one main window, set by start-up.
extern TForm1 *Form1;
