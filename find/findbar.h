#pragma once
// The find bar under the received-text log, as editors and browsers have
// one: the text, Match case and Regular expression, the filters (one
// socket, only matching lines), and a line of notes (how many matches,
// wrapping, an invalid pattern, what the log is narrowed to). Controls
// only: what they do is the finder's (finder.h).

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class FindBar final : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent);

    QLineEdit *field() const { return field_; }
    QCheckBox *matchCase() const { return matchCase_; }
    QCheckBox *regularExpression() const { return regex_; }
    QLineEdit *socketField() const { return socket_; }
    QCheckBox *onlyMatching() const { return onlyMatching_; }
    QPushButton *showAll() const { return showAll_; }

    // The field marked invalid (red) with `error` said beside it, or plain.
    void setError(const QString &error);
    // "n of N", or what the search met ("wrapped to the top").
    void setCount(const QString &count);
    QString count() const;
    void setNote(const QString &note);
    // What the log is narrowed to; empty when it shows all its lines.
    void setFilterNote(const QString &note);

signals:
    void next();
    void previous();
    void closing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *field_;
    QCheckBox *matchCase_;
    QCheckBox *regex_;
    QLineEdit *socket_;
    QCheckBox *onlyMatching_;
    QPushButton *showAll_;
    QToolButton *close_;
    QLabel *count_;
    QLabel *note_;
    QLabel *filterNote_;
};
