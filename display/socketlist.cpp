// The socket list's operations. Texts are converted on the caller's thread,
// so that the window's thread does only the list's own work.

#include "display.h"

#include "accessevents.h"
#include "localtext.h"
#include "showntext.h"
#include "windowthread.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>

namespace display {
namespace {

int find(QComboBox *combo, const QString &shown)
{
    return combo->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

bool holds(QComboBox *combo, int position)
{
    return position >= 0 && position < combo->count();
}

// Tells a screen reader of an entry that came or is about to go, as a child
// of the list's own view: the view's own table-model event reaches no
// screen reader through AT-SPI, which has no counterpart for it.
void tellOfEntry(QComboBox *combo, int position, QAccessible::Event what)
{
    if (!AccessibilityHeard())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(combo->view());
    QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface *entry = table ? table->cellAt(position, 0) : nullptr;
    if (!entry)
        return;
    QAccessibleEvent event(entry, what);
    TellAccessibility(event);
}

void remove(QComboBox *combo, int position)
{
    // Straight to no selection, never through a neighbour: a handler that
    // watches the selection must not see an entry chosen that nobody chose.
    if (combo->currentIndex() == position)
        combo->setCurrentIndex(-1);
    tellOfEntry(combo, position, QAccessible::ObjectDestroyed);
    combo->removeItem(position);
}

}  // namespace

void AppendEntry(std::string_view text)
{
    const QString shown = text::ShownText(text);
    RunOnWindowThread([&] {
        QComboBox *combo = SocketCombo;
        if (!combo)
            return;
        // A combo box selects the first entry added to an empty list by
        // itself; the socket list only selects what the operator chooses.
        const int before = combo->currentIndex();
        const QString typed = combo->currentText();
        combo->addItem(shown);
        tellOfEntry(combo, combo->count() - 1, QAccessible::ObjectCreated);
        if (before == -1 && combo->currentIndex() != -1) {
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->setEditText(typed);
        }
    });
}

int FindEntry(std::string_view text)
{
    const QString shown = text::ShownText(text);
    int position = -1;
    RunOnWindowThread([&] {
        if (QComboBox *combo = SocketCombo)
            position = find(combo, shown);
    });
    return position;
}

void DeleteEntry(int position)
{
    RunOnWindowThread([&] {
        QComboBox *combo = SocketCombo;
        if (combo && holds(combo, position))
            remove(combo, position);
    });
}

std::string EntryText(int position)
{
    QString shown;
    RunOnWindowThread([&] {
        QComboBox *combo = SocketCombo;
        if (combo && holds(combo, position))
            shown = combo->itemText(position);
    });
    return text::LocalText(shown);
}

int SelectedPosition()
{
    int position = -1;
    RunOnWindowThread([&] {
        if (QComboBox *combo = SocketCombo)
            position = combo->currentIndex();
    });
    return position;
}

void SetSelectedPosition(int position)
{
    RunOnWindowThread([&] {
        if (QComboBox *combo = SocketCombo)
            combo->setCurrentIndex(position < combo->count() ? position : -1);
    });
}

int RemoveEntry(std::string_view text)
{
    const QString shown = text::ShownText(text);
    int position = -1;
    RunOnWindowThread([&] {
        QComboBox *combo = SocketCombo;
        if (!combo)
            return;
        position = find(combo, shown);
        if (position != -1)
            remove(combo, position);
    });
    return position;
}

}  // namespace display
