/*
 * Lets the display read and change a combo box as a plain entry list; the box is borrowed, and
 * must be set before any call.
 */
#pragma once
// A combo box as the socket list.

#include "display.h"

class QComboBox;

namespace targetwidgets {

class ComboEntries final : public display::EntryList {
public:
    QComboBox *combo = nullptr;

    int count() const override;
    void append(const QString &shown) override;
    int find(const QString &shown) const override;
    QString text(int position) const override;
    void remove(int position) override;
    int selected() const override;
    void select(int position) override;
};

}  // namespace targetwidgets
