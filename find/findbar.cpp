/*
 * Lays out the find controls and turns keys and clicks into the signals next, previous and
 * closing. The code here does no searching: results come back as texts through the setters, which
 * show them in the labels. An event filter on the two fields and the Show all button handles Enter
 * before the controls do. A filter note and the Show all button appear and go together.
 */
#include "findbar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

FindBar::FindBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("findBar"));
    // Every control below is owned by the bar through its layout.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 3, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("findField"));
    field_->setPlaceholderText(tr("Find"));
    field_->setClearButtonEnabled(true);
    field_->setAccessibleName(tr("Find"));
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("findCount"));
    close_ = new QToolButton;
    close_->setText(QStringLiteral("×"));
    close_->setToolTip(tr("Close the find bar (Esc)"));
    close_->setAccessibleName(tr("Close the find bar"));
    close_->setAutoRaise(true);
    // The grid has four columns: the field spans 0 and 1, the count is in 2 and the close button
    // in 3. The rows below share these columns, so a change of span here must be matched there.
    grid->addWidget(field_, 0, 0, 1, 2);
    grid->addWidget(count_, 0, 2);
    grid->addWidget(close_, 0, 3);

    matchCase_ = new QCheckBox(tr("Match case"));
    regex_ = new QCheckBox(tr("Regular expression"));
    grid->addWidget(matchCase_, 1, 0);
    grid->addWidget(regex_, 1, 1, 1, 3);

    auto *socketLabel = new QLabel(tr("Only socket"));
    socket_ = new QLineEdit;
    socket_->setObjectName(QStringLiteral("findSocket"));
    // No minus sign can be typed, so -1, which LineFilter takes for any socket, cannot be entered.
    // Empty text is not acceptable input to this validator, and QLineEdit then emits no
    // returnPressed; Enter works here all the same because the event filter takes the key first.
    socket_->setValidator(new QIntValidator(0, 99999999, socket_));  // owned by the field
    socket_->setMaximumWidth(64);
    socket_->setAccessibleName(tr("Only socket"));
    socketLabel->setBuddy(socket_);
    auto *socketRow = new QHBoxLayout;
    socketRow->addWidget(socketLabel);
    socketRow->addWidget(socket_);
    socketRow->addStretch();
    onlyMatching_ = new QCheckBox(tr("Only matching lines"));
    grid->addLayout(socketRow, 2, 0);
    grid->addWidget(onlyMatching_, 2, 1, 1, 3);

    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("findNote"));
    grid->addWidget(note_, 3, 0, 1, 4);
    filterNote_ = new QLabel;
    filterNote_->setObjectName(QStringLiteral("filterNote"));
    filterNote_->setWordWrap(true);
    showAll_ = new QPushButton(tr("Show all"));
    // Hidden until setFilterNote is given a text.
    showAll_->setVisible(false);
    grid->addWidget(filterNote_, 4, 0, 1, 3);
    grid->addWidget(showAll_, 4, 3);
    // Spare width goes to column 1, which the find field spans, so the field grows with the bar
    // while the count and the close button keep their size.
    grid->setColumnStretch(1, 1);

    field_->installEventFilter(this);
    socket_->installEventFilter(this);
    showAll_->installEventFilter(this);
    // Show all hides itself: the focus stays in the bar, not on whatever
    // control comes next in the window.
    connect(showAll_, &QPushButton::clicked, this, [this] {
        // Slots run in the order they were connected, so this one runs before any connected after
        // construction, while the button is still visible and can have the focus.
        if (showAll_->hasFocus())
            field_->setFocus(Qt::OtherFocusReason);
    });
    connect(close_, &QToolButton::clicked, this, &FindBar::closing);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);  // owned by the bar
    // Escape closes the bar only while the focus is in it or in one of its controls; elsewhere in
    // the window the key keeps its other uses.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &FindBar::closing);
}

// Enter finds the next match, Shift+Enter the previous, in the find field
// and in the socket field alike; on Show all it presses it.
bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key, Key_Enter the one on the keypad.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == showAll_)  // outside a dialog a button takes only Space
                showAll_->click();
            else if (key->modifiers() & Qt::ShiftModifier)
                emit previous();
            else
                emit next();
            // The key ends here: passed on, it would also reach the control and, if ignored there,
            // its parents.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Marks the find field as invalid, or as valid again when the error is empty.
void FindBar::setError(const QString &error)
{
    QPalette colours = field_->palette();
    if (error.isEmpty()) {
        // The bar's own palette replaces the error colours, so nothing of them is left on the
        // field.
        colours = palette();
    } else {
        // Background and text are set together, so the text stays readable whatever colours the
        // desktop theme uses.
        colours.setColor(QPalette::Base, QColor(0xff, 0xd0, 0xd0));
        colours.setColor(QPalette::Text, QColor(0x80, 0, 0));
    }
    field_->setPalette(colours);
    field_->setProperty("invalid", !error.isEmpty());
    field_->setToolTip(error);
    // An empty error leaves the note as it is: after "Invalid pattern: ..." that text stays until
    // setNote replaces it.
    if (!error.isEmpty())
        setNote(tr("Invalid pattern: %1").arg(error));
}

void FindBar::setCount(const QString &count)
{
    count_->setText(count);
}

QString FindBar::count() const
{
    return count_->text();
}

void FindBar::setNote(const QString &note)
{
    note_->setText(note);
}

void FindBar::setFilterNote(const QString &note)
{
    filterNote_->setText(note);
    // The button's visibility follows the text alone, so an empty note also takes Show all away.
    showAll_->setVisible(!note.isEmpty());
}
