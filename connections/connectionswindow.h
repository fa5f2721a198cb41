#pragma once
// The Connections window: every connection, live or closed a moment ago,
// with where it came from, what it has sent and been sent, its rate and how
// it ended, sortable by any column; and the listening sockets, each of which
// can be stopped. Updated four times a second while shown, from snapshots.
// What is done to a connection (choosing it, sending to it, disconnecting
// it, narrowing the log to its lines) is the main window's, through
// ConnectionActions. Non-modal; one for the main window. Window's thread.

#include <QDialog>

#include <cstdint>
#include <functional>

class ConnectionsModel;
class ListenersModel;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

struct ConnectionActions {
    // Makes socket `socket` the operator's choice in the socket list, as
    // choosing it there does.
    std::function<void(int socket)> choose;
    // Chooses it and puts the focus in the main window's send box.
    std::function<void(int socket)> sendTo;
    // Disconnects it as the disconnect button does, if `socket` still names
    // the connection `id`.
    std::function<void(int socket, std::uint64_t id)> disconnect;
    // Shows only its lines in the received-text log.
    std::function<void(int socket)> onlyItsLines;
};

class ConnectionsWindow final : public QDialog {
    Q_OBJECT

public:
    ConnectionsWindow(ConnectionActions actions, QWidget *parent);

    // A snapshot taken now, shown.
    void refresh();

    ConnectionsModel *model() const { return model_; }
    QSortFilterProxyModel *sorted() const { return sorted_; }
    QTableView *table() const { return table_; }
    QTableView *listenersTable() const { return listeners_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The connection at `at` in the table as shown, if it still lasts.
    bool live(const QModelIndex &at, int &socket, std::uint64_t &id) const;
    void choose(const QModelIndex &at);
    void connectionMenu(const QPoint &at);
    void listenerMenu(const QPoint &at);
    void stopChosenListener();
    void stop(int listenSocket);
    void showSummary();

    const ConnectionActions actions_;
    ConnectionsModel *model_;
    QSortFilterProxyModel *sorted_;
    QTableView *table_;
    ListenersModel *listenersModel_;
    QTableView *listeners_;
    QPushButton *stop_;
    QLabel *summary_;
    QTimer *timer_;
    qint64 lastRefreshMs_ = 0;
};

// Opens the Connections window of `parent` (made at the first call), or
// brings it to the front.
void ShowConnectionsWindow(QWidget *parent, const ConnectionActions &actions);
