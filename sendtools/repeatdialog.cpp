#include "repeatdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

RepeatDialog::RepeatDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Repeat last line"));
    setObjectName(QStringLiteral("repeat"));
    setAttribute(Qt::WA_DeleteOnClose);
    every_ = new QSpinBox(this);
    every_->setObjectName(QStringLiteral("every"));
    every_->setRange(1, 3600 * 1000);  // as a commands file's "every": 1 ms to an hour
    every_->setValue(1000);
    every_->setSuffix(tr(" ms"));
    times_ = new QSpinBox(this);
    times_->setObjectName(QStringLiteral("times"));
    times_->setRange(0, 1000000000);
    times_->setSpecialValueText(tr("until stopped"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        emit chosen(every_->value(), times_->value());
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout(this);
    form->addRow(tr("&Every:"), every_);
    form->addRow(tr("&Times:"), times_);
    form->addRow(buttons);
}
