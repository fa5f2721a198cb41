#pragma once
// Asks how to repeat the send box's last line: every so many milliseconds,
// so many times or until stopped. Deletes itself once closed.

#include <QDialog>

class QSpinBox;

class RepeatDialog final : public QDialog {
    Q_OBJECT

public:
    explicit RepeatDialog(QWidget *parent);

signals:
    void chosen(int everyMs, int times);  // times 0: until stopped

private:
    QSpinBox *every_;
    QSpinBox *times_;
};
