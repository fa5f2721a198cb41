#pragma once
// Sending a file: how (its lines with a pause between them, or its bytes
// as they are), then its progress with Cancel. Each deletes itself once
// closed.

#include "runs.h"

#include <QDialog>

class QRadioButton;
class QSpinBox;

class FileSendDialog final : public QDialog {
    Q_OBJECT

public:
    FileSendDialog(const QString &path, QWidget *parent);

signals:
    void chosen(const commands::FileSend &file);

private:
    QRadioButton *lines_;
    QSpinBox *pause_;
};

// The progress of sending a file, run `run`, shown until it has gone;
// Cancel stops it.
void ShowFileProgress(QWidget &window, commands::RunId run, const QString &path);
