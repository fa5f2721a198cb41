#pragma once
// The Replies window: the rules that answer received lines, edited as a
// table, tried on a line, loaded from and saved to a rules file, and put in
// force. Non-modal; one for the main window.

#include "rule.h"
#include "trial.h"

#include <QDialog>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;
namespace targetwidgets {
class RestingNews;
}

class RepliesWindow final : public QDialog {
    Q_OBJECT

public:
    explicit RepliesWindow(QWidget *parent = nullptr);

    // The rules in force, in the table afresh.
    void showRulesInForce();
    // The table's rules, each with why it cannot be used ("" when it can).
    std::vector<replies::Rule> tableRules(std::vector<QString> *errors = nullptr) const;

    // Escape, Cancel and the close: first asks, if edits neither applied
    // nor saved would go.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Column { On, KindColumn, Pattern, Reply, Delay, Once, Rate, Hits, Columns };
    void setRules(const std::vector<replies::Rule> &rules, bool placesInForce);
    void addRow(const replies::Rule &rule, int placeInForce);
    replies::Rule rowRule(int row, QString *unusable = nullptr) const;
    QString rowError(int row) const;
    void renew(int row);
    void mark(int row);
    bool isEcho(int row) const;
    void moveRow(int by);
    void afterEdits(const std::function<void()> &then);
    void apply(const std::function<void()> &then);
    void load();
    void save(const std::function<void()> &then);
    void askFile(bool saving, const char *name, const QString &title,
                 const std::function<void(const QString &)> &chosen);
    void warn(const char *name, const QString &title, const QString &text);
    void setEcho(bool on);
    void showEcho();
    void refreshHits();
    void tryLine();
    // A cell committed, as a screen reader is told of it.
    void tellCommitted(int row, int column);
    void tellCellError();

    QTableWidget *table_;
    QCheckBox *echo_;
    QLineEdit *tryLine_;
    QLabel *tryResult_;
    targetwidgets::RestingNews *tryNews_;  // ours
    QTimer *hitsTimer_;
    replies::Trial trial_;  // the table's rules, row by row, ready to try
    bool filling_ = false;  // the table is being filled, not edited
    bool edited_ = false;   // since the table was last shown, loaded, saved or applied
};

// Opens the Replies window of `window` (made at the first call), showing the
// rules in force, or brings it to the front.
void ShowRepliesWindow(QWidget *window);
