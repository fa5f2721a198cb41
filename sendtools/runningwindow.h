#pragma once
// The repeats, sequences and files under way, each with what it is doing,
// its count, its achieved rate and a Stop button; Escape stops them all.
// Non-modal; one for the main window.

#include "runs.h"

#include <QDialog>

#include <vector>

class QTableWidget;
class QTimer;

class RunningWindow final : public QDialog {
    Q_OBJECT

public:
    explicit RunningWindow(QWidget *parent);
    // The runs as they stand now.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum Column { Name, To, Doing, Count, Rate, StopColumn, Columns };
    void fillRow(int row, const commands::RunState &run);

    QTableWidget *table_;
    QTimer *timer_;
    std::vector<commands::RunId> shown_;  // by row
};

// Opens the list of `window` (made at the first call), or brings it to the front.
void ShowRunningWindow(QWidget &window);
