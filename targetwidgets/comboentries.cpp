#include "comboentries.h"

#include "accessevents.h"
#include "windowthread.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>

namespace targetwidgets {
namespace {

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

}  // namespace

int ComboEntries::count() const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return combo->count();
}

void ComboEntries::append(const QString &shown)
{
    LINESERVER_ASSERT_WINDOW_THREAD();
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
}

int ComboEntries::find(const QString &shown) const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return combo->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

QString ComboEntries::text(int position) const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return combo->itemText(position);
}

void ComboEntries::remove(int position)
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    // Straight to no selection, never through a neighbour: a handler that
    // watches the selection must not see an entry chosen that nobody chose.
    if (combo->currentIndex() == position)
        combo->setCurrentIndex(-1);
    tellOfEntry(combo, position, QAccessible::ObjectDestroyed);
    combo->removeItem(position);
}

int ComboEntries::selected() const
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    return combo->currentIndex();
}

void ComboEntries::select(int position)
{
    LINESERVER_ASSERT_WINDOW_THREAD();
    combo->setCurrentIndex(position);
}

}  // namespace targetwidgets
