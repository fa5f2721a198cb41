#pragma once
// The Commands window: the commands file's text, edited and applied, loaded
// and saved; the commands in force listed with their keys, each run from
// the list to the chosen connection. Non-modal; one for the main window.

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class SendTools;

class CommandsWindow final : public QDialog {
    Q_OBJECT

public:
    CommandsWindow(SendTools &tools, QWidget *parent);

    // The text in force, in the editor afresh.
    void showInForce();
    // The editor's text put in force; false, with each wrong line shown,
    // when any is wrong (the commands in force stay).
    bool apply();
    // A commands file, in the editor and in force; false, with why, when
    // it cannot be read or is wrong.
    bool loadFile(const QString &path, QString *error);

private:
    void listInForce();
    void load();
    void save();
    void runChosen();

    SendTools &tools_;
    QPlainTextEdit *text_;
    QLabel *errors_;
    QListWidget *list_;
};

// Opens the Commands window of `window` (made at the first call), or brings it to the front.
void ShowCommandsWindow(QWidget &window, SendTools &tools);
