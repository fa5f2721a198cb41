#include "fileprogress.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int lookEveryMs = 100;

}  // namespace

FileSendDialog::FileSendDialog(const QString &path, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Send %1").arg(QFileInfo(path).fileName()));
    setObjectName(QStringLiteral("sendFile"));
    setAttribute(Qt::WA_DeleteOnClose);
    lines_ = new QRadioButton(tr("Its &lines, one by one"), this);
    lines_->setChecked(true);
    auto *bytes = new QRadioButton(tr("Its &bytes as they are"), this);
    pause_ = new QSpinBox(this);
    pause_->setObjectName(QStringLiteral("pause"));
    pause_->setRange(0, 3600 * 1000);
    pause_->setSuffix(tr(" ms"));
    pause_->setSpecialValueText(tr("none"));
    connect(lines_, &QRadioButton::toggled, pause_, &QWidget::setEnabled);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this, path] {
        emit chosen({path, lines_->isChecked(), lines_->isChecked() ? pause_->value() : 0});
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout(this);
    form->addRow(lines_);
    form->addRow(tr("&Pause between lines:"), pause_);
    form->addRow(bytes);
    form->addRow(buttons);
}

void ShowFileProgress(QWidget &window, commands::RunId run, const QString &path)
{
    auto *progress = new QProgressDialog(QObject::tr("Sending %1").arg(QFileInfo(path).fileName()),
                                         QObject::tr("Cancel"), 0, 1000, &window);
    progress->setObjectName(QStringLiteral("fileProgress"));
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    auto *timer = new QTimer(progress);  // owned by the dialog
    QObject::connect(timer, &QTimer::timeout, progress, [progress, run] {
        for (const commands::RunState &r : commands::Running())
            if (r.id == run) {
                progress->setValue(r.total == 0 ? 0 : int(1000 * r.done / r.total));
                progress->setLabelText(r.waiting ? QObject::tr("Sending %1: waiting for the client to read")
                                                       .arg(QFileInfo(r.name).fileName())
                                                 : QObject::tr("Sending %1").arg(QFileInfo(r.name).fileName()));
                return;
            }
        progress->close();  // it has gone, or was stopped
    });
    QObject::connect(progress, &QProgressDialog::canceled, progress, [progress, run] {
        commands::Stop(run);
        progress->close();
    });
    timer->start(lookEveryMs);
    progress->show();
}
