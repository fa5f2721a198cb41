#pragma once
// The history's lines to search and choose from (Ctrl+R): newest first,
// narrowed to those holding what is typed above them; Enter or a double
// click chooses one, Escape closes. Deletes itself once closed.

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;

class HistoryList final : public QDialog {
    Q_OBJECT

public:
    HistoryList(const QStringList &lines, QWidget *parent);

signals:
    void chosen(const QString &line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void narrow(const QString &text);
    void choose();

    QLineEdit *search_;
    QListWidget *list_;
};
