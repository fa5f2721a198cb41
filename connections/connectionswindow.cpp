#include "connectionswindow.h"

#include "connections.h"
#include "connectionsmodel.h"
#include "listenersmodel.h"
#include "net.h"
#include "rateplot.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Four times a second at most: a snapshot costs the connections nothing,
// but the window's thread has the logs to show as well.
constexpr int refreshMs = 250;
// Longer than this between two snapshots, and the lines since are not
// counted into the last second.
constexpr qint64 watchedMs = 2000;

QTableView *tableFor(QAbstractItemModel *model, const QString &name, QWidget *parent)
{
    auto *table = new QTableView(parent);  // owned by the window
    table->setObjectName(name);
    table->setAccessibleName(name);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);
    table->setWordWrap(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->verticalHeader()->hide();
    // Rows of one height: ten thousand of them are laid out without a look
    // at each.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

// Columns as wide as their title or the widest text they usually hold,
// measured once: fitting them to their contents would read every row.
void setWidths(QTableView *table, std::initializer_list<const char *> widest)
{
    const QFontMetrics metrics = table->fontMetrics();
    int column = 0;
    for (const char *text : widest) {
        const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
        const int width = std::max(metrics.horizontalAdvance(title), metrics.horizontalAdvance(QLatin1String(text)));
        table->horizontalHeader()->resizeSection(column++, width + 14);
    }
    table->horizontalHeader()->setStretchLastSection(true);
}

}  // namespace

ConnectionsWindow::ConnectionsWindow(ConnectionActions actions, QWidget *parent)
    : QDialog(parent), actions_(std::move(actions))
{
    setWindowTitle(tr("Connections"));
    setObjectName(QStringLiteral("connections"));

    model_ = new ConnectionsModel(this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(ConnectionsModel::sortRole);
    table_ = tableFor(sorted_, tr("Connections"), this);
    table_->setItemDelegateForColumn(ConnectionsModel::LastMinute,
                                     new RatePlot(ConnectionsModel::plotRole, table_));  // owned by the table
    setWidths(table_, {"99999", "255.255.255.255:65535", "host.example.org", "65535", "00:00:00", "00:00:00",
                       "9999999", "999999999", "9999999", "999999999", "99999", "", "99999999",
                       "closed by the peer"});
    table_->horizontalHeader()->resizeSection(ConnectionsModel::LastMinute, 2 * ConnectionsModel::seconds + 8);
    table_->setSortingEnabled(true);
    // In the order they came, as the socket list has them.
    table_->sortByColumn(ConnectionsModel::Since, Qt::AscendingOrder);
    connect(table_, &QTableView::activated, this, &ConnectionsWindow::choose);
    connect(table_, &QTableView::customContextMenuRequested, this, &ConnectionsWindow::connectionMenu);

    listenersModel_ = new ListenersModel(this);
    listeners_ = tableFor(listenersModel_, tr("Listening sockets"), this);
    setWidths(listeners_, {"99999", "65535", "IPv6 and IPv4", "Connections taken"});
    connect(listeners_, &QTableView::customContextMenuRequested, this, &ConnectionsWindow::listenerMenu);
    stop_ = new QPushButton(tr("&Stop Listening"), this);
    stop_->setObjectName(QStringLiteral("stop"));
    stop_->setAutoDefault(false);
    stop_->setEnabled(false);
    connect(stop_, &QPushButton::clicked, this, &ConnectionsWindow::stopChosenListener);
    connect(listeners_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { stop_->setEnabled(current.isValid()); });
    connect(listenersModel_, &QAbstractItemModel::modelReset, this,
            [this] { stop_->setEnabled(listeners_->currentIndex().isValid()); });

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setTextFormat(Qt::PlainText);

    auto *connectionsLabel = new QLabel(tr("&Connections:"), this);
    connectionsLabel->setBuddy(table_);
    auto *listenersLabel = new QLabel(tr("&Listening sockets:"), this);
    listenersLabel->setBuddy(listeners_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Enter in the table chooses a connection; it must not close the window
    // as well.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *listening = new QHBoxLayout;
    listening->addWidget(listeners_, 1);
    auto *listenerButtons = new QVBoxLayout;
    listenerButtons->addWidget(stop_);
    listenerButtons->addStretch();
    listening->addLayout(listenerButtons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(connectionsLabel);
    layout->addWidget(table_, 3);
    layout->addWidget(summary_);
    layout->addWidget(listenersLabel);
    layout->addLayout(listening, 1);
    layout->addWidget(buttons);
    resize(1240, 560);

    timer_ = new QTimer(this);
    timer_->setInterval(refreshMs);
    connect(timer_, &QTimer::timeout, this, &ConnectionsWindow::refresh);
}

void ConnectionsWindow::refresh()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool watched = lastRefreshMs_ != 0 && now - lastRefreshMs_ < watchedMs;
    const bool newSecond = now / 1000 != lastRefreshMs_ / 1000;
    model_->update(net::Connections(), now, watched);
    listenersModel_->update(net::Listeners());
    lastRefreshMs_ = now;
    // How long each has lasted is read as it is drawn; a table sorted by it
    // is put in order again once a second (live ones all grow alike).
    table_->viewport()->update();
    if (newSecond && sorted_->sortColumn() == ConnectionsModel::For)
        sorted_->invalidate();
    showSummary();
}

void ConnectionsWindow::showSummary()
{
    int open = 0;
    for (int row = 0; row < model_->rowCount(); ++row)
        open += model_->info(row).closedMs == 0;
    summary_->setText(tr("%1 open, %2 closed in the last five minutes")
                          .arg(open)
                          .arg(model_->rowCount() - open));
}

void ConnectionsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    refresh();
    timer_->start();
}

void ConnectionsWindow::hideEvent(QHideEvent *event)
{
    timer_->stop();
    QDialog::hideEvent(event);
}

bool ConnectionsWindow::live(const QModelIndex &at, int &socket, std::uint64_t &id) const
{
    if (!at.isValid())
        return false;
    const net::ConnectionInfo &c = model_->info(sorted_->mapToSource(at).row());
    socket = c.socket;
    id = c.id;
    // Its number may be another connection's by now.
    return c.closedMs == 0 && net::ConnectionId(socket) == id;
}

void ConnectionsWindow::choose(const QModelIndex &at)
{
    int socket = -1;
    std::uint64_t id = 0;
    if (live(at, socket, id))
        actions_.choose(socket);
}

void ConnectionsWindow::connectionMenu(const QPoint &at)
{
    QModelIndex index = table_->indexAt(at);
    if (!index.isValid())
        index = table_->currentIndex();  // the menu key
    if (!index.isValid())
        return;
    int socket = -1;
    std::uint64_t id = 0;
    const bool isLive = live(index, socket, id);
    auto *menu = new QMenu(this);  // deletes itself once closed
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *sendTo = menu->addAction(tr("Send to Socket %1").arg(socket), this,
                                      [this, socket] { actions_.sendTo(socket); });
    sendTo->setEnabled(isLive);
    QAction *disconnect = menu->addAction(tr("Disconnect Socket %1").arg(socket), this,
                                          [this, socket, id] { actions_.disconnect(socket, id); });
    disconnect->setEnabled(isLive);
    menu->addAction(tr("Show Only Its Lines"), this, [this, socket] { actions_.onlyItsLines(socket); });
    menu->popup(table_->viewport()->mapToGlobal(table_->visualRect(index).center()));
}

void ConnectionsWindow::listenerMenu(const QPoint &at)
{
    QModelIndex index = listeners_->indexAt(at);
    if (!index.isValid())
        index = listeners_->currentIndex();
    if (!index.isValid())
        return;
    listeners_->setCurrentIndex(index);
    auto *menu = new QMenu(this);  // deletes itself once closed
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const net::ListenerInfo &l = listenersModel_->info(index.row());
    menu->addAction(tr("Stop Listening on Port %1").arg(l.port), this,
                    [this, socket = l.socket] { stop(socket); });
    menu->popup(listeners_->viewport()->mapToGlobal(listeners_->visualRect(index).center()));
}

void ConnectionsWindow::stopChosenListener()
{
    const QModelIndex current = listeners_->currentIndex();
    if (current.isValid())
        stop(listenersModel_->info(current.row()).socket);
}

void ConnectionsWindow::stop(int listenSocket)
{
    // Its listener says so in the status log, and it leaves the table once
    // its socket has closed.
    net::StopListener(listenSocket);
    refresh();
}

void ShowConnectionsWindow(QWidget *parent, const ConnectionActions &actions)
{
    static QPointer<ConnectionsWindow> window;
    if (!window)
        window = new ConnectionsWindow(actions, parent);  // owned by the parent
    window->show();
    window->raise();
    window->activateWindow();
}
