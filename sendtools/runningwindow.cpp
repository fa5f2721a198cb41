#include "runningwindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int refreshEveryMs = 250;

QString doing(const commands::RunState &r)
{
    const QLocale c = QLocale::c();
    switch (r.kind) {
    case commands::RunKind::sequence:
        return QObject::tr("step %1: %2").arg(r.step).arg(r.stepText);
    case commands::RunKind::file:
        return QObject::tr("%1 of %2 bytes read%3")
            .arg(c.toString(qulonglong(r.done)), c.toString(qulonglong(r.total)),
                 r.waiting ? QObject::tr(", waiting for the client") : QString());
    case commands::RunKind::repeat:
        break;
    }
    return r.times > 0 ? QObject::tr("round %1 of %2").arg(r.rounds).arg(r.times) : QObject::tr("round %1").arg(r.rounds);
}

}  // namespace

RunningWindow::RunningWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Running"));
    setObjectName(QStringLiteral("running"));
    table_ = new QTableWidget(0, Columns, this);
    table_->setObjectName(QStringLiteral("runs"));
    table_->setAccessibleName(tr("Running repeats, sequences and files"));
    table_->setHorizontalHeaderLabels({tr("Name"), tr("To"), tr("Doing"), tr("Count"), tr("Rate"), QString()});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setTabKeyNavigation(false);
    table_->horizontalHeader()->setSectionResizeMode(Doing, QHeaderView::Stretch);
    table_->verticalHeader()->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *stopAll = buttons->addButton(tr("Stop &All"), QDialogButtonBox::ActionRole);
    stopAll->setObjectName(QStringLiteral("stopAll"));
    stopAll->setAutoDefault(false);
    connect(stopAll, &QPushButton::clicked, this, [this] {
        commands::StopAll();
        refresh();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(640, 300);

    timer_ = new QTimer(this);
    timer_->setInterval(refreshEveryMs);
    connect(timer_, &QTimer::timeout, this, &RunningWindow::refresh);
    connect(this, &QDialog::finished, timer_, &QTimer::stop);
}

void RunningWindow::refresh()
{
    const std::vector<commands::RunState> runs = commands::Running();
    std::vector<commands::RunId> ids;
    for (const commands::RunState &r : runs)
        ids.push_back(r.id);
    if (ids != shown_) {
        // Rows come and go as whole runs do; a row that stays keeps its
        // button and so the focus on it.
        table_->setRowCount(0);
        table_->setRowCount(int(runs.size()));
        for (int row = 0; row < int(runs.size()); ++row) {
            for (int column = 0; column < StopColumn; ++column)
                table_->setItem(row, column, new QTableWidgetItem);
            auto *stop = new QPushButton(tr("Stop"), table_);  // owned by the table, in its cell
            stop->setAutoDefault(false);
            const commands::RunId id = runs[size_t(row)].id;
            connect(stop, &QPushButton::clicked, this, [this, id] {
                commands::Stop(id);
                refresh();
            });
            table_->setCellWidget(row, StopColumn, stop);
        }
        shown_ = ids;
    }
    for (int row = 0; row < int(runs.size()); ++row)
        fillRow(row, runs[size_t(row)]);
    if (!isVisible())
        timer_->stop();
    else if (!timer_->isActive())
        timer_->start();
}

void RunningWindow::fillRow(int row, const commands::RunState &r)
{
    const QLocale c = QLocale::c();
    const QString texts[] = {
        r.name,
        r.targets == 1 ? tr("socket %1").arg(r.socket) : tr("%1 connections").arg(r.targets),
        doing(r),
        r.bytes ? tr("%1 bytes").arg(c.toString(qulonglong(r.lines))) : c.toString(qulonglong(r.lines)),
        r.bytes ? tr("%1 bytes/s").arg(c.toString(r.perSecond, 'f', 0)) : tr("%1/s").arg(c.toString(r.perSecond, 'f', 1)),
    };
    for (int column = 0; column < StopColumn; ++column)
        if (table_->item(row, column)->text() != texts[column])
            table_->item(row, column)->setText(texts[column]);
}

void RunningWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape stops everything listed, rather than closing the list.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        commands::StopAll();
        refresh();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowRunningWindow(QWidget &window)
{
    static QPointer<RunningWindow> list;
    if (!list || list->parentWidget() != &window)
        list = new RunningWindow(&window);  // owned by the window
    list->show();
    list->raise();
    list->activateWindow();
    list->refresh();
}
