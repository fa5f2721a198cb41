#include "historylist.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

HistoryList::HistoryList(const QStringList &lines, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Sent lines"));
    setObjectName(QStringLiteral("history"));
    setAttribute(Qt::WA_DeleteOnClose);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setAccessibleName(tr("Search"));
    search_->setPlaceholderText(tr("Type to search"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lines"));
    list_->setAccessibleName(tr("Sent lines"));
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        list_->addItem(lines[i]);
    list_->setCurrentRow(0);
    // The arrows move in the list while the search keeps the focus.
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, &HistoryList::narrow);
    connect(list_, &QListWidget::itemActivated, this, &HistoryList::choose);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Choose"));
    connect(buttons, &QDialogButtonBox::accepted, this, &HistoryList::choose);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("&Search:"), this);
    label->setBuddy(search_);
    layout->addWidget(label);
    layout->addWidget(search_);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(480, 360);
    search_->setFocus();
}

void HistoryList::narrow(const QString &text)
{
    int first = -1;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem *item = list_->item(row);
        const bool shown = item->text().contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && first == -1)
            first = row;
    }
    list_->setCurrentRow(first);
}

void HistoryList::choose()
{
    QListWidgetItem *item = list_->currentItem();
    if (!item || item->isHidden())
        return;
    emit chosen(item->text());
    accept();
}

bool HistoryList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            QCoreApplication::sendEvent(list_, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
