#include "lineeditaccessible.h"

#include "fontattributes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

namespace targetwidgets {
namespace {

// A line edit read as Qt's own accessible reads it, but for the attribute
// runs and the character extents, which there fall short.
class LineEditAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface && !edit()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = edit()->isReadOnly();
        s.editable = !edit()->isReadOnly();
        s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return shown();
        QString said = QAccessibleWidget::text(t);
        // A field with neither a name nor a label is named by what it asks for.
        if (t == QAccessible::Name && said.isEmpty())
            said = edit()->placeholderText();
        return said;
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index != 0 || !edit()->hasSelectedText())
            return;
        *start = edit()->selectionStart();
        *end = *start + edit()->selectionLength();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int start, int end) override { edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    QString text(int start, int end) const override
    {
        const QString all = shown();
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(shown().size()); }

    // Measured from the caret, whose place the field knows: the text may be
    // scrolled within it.
    QRect characterRect(int at) const override
    {
        const QString all = shown();
        if (at < 0 || at > all.size())
            return {};
        const QFontMetrics metrics(edit()->font());
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int caretAt = edit()->cursorPosition();
        const int x = at >= caretAt ? caret.x() + metrics.horizontalAdvance(all.mid(caretAt, at - caretAt))
                                    : caret.x() - metrics.horizontalAdvance(all.mid(at, caretAt - at));
        const int width = at < all.size() ? metrics.horizontalAdvance(all.at(at)) : 1;
        const QRect local(x, caret.y(), std::max(1, width), std::max(caret.height(), metrics.height()));
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = edit()->mapFromGlobal(point);
        if (!edit()->rect().contains(local))
            return -1;
        // The field gives the caret place nearest the point; the character
        // under it is the one whose place holds the point.
        const int count = characterCount();
        int at = std::min(edit()->cursorPositionAt(local), std::max(0, count - 1));
        while (at > 0 && point.x() < characterRect(at).left())
            --at;
        while (at + 1 < count && point.x() >= characterRect(at + 1).left())
            ++at;
        return at;
    }
    void scrollToSubstring(int start, int) override { edit()->setCursorPosition(start); }

    // One run over the whole text: the field has one look throughout.
    QString attributes(int at, int *start, int *end) const override
    {
        *start = *end = -1;
        const int count = characterCount();
        if (at == -2)  // the caret, as IAccessible2 asks
            at = cursorPosition();
        if (at == -1)
            at = count;
        if (at < 0 || at > count)
            return {};
        *start = 0;
        *end = count;
        return FontAttributes(edit()->font());
    }

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        if (edit()->isReadOnly())
            return;
        edit()->setSelection(start, end - start);
        edit()->insert(text);
        // The operator's edit, made through a screen reader: what follows
        // the operator's typing follows it too.
        emit edit()->textEdited(edit()->text());
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    // What the field shows: a password's dots, not the password.
    QString shown() const { return edit()->displayText(); }
};

const char *const adoptedMark = "lineserverAccessible";

// Qt's factory for its own widgets is asked before any installed later, so
// ours is put in place of Qt's directly, before a screen reader meets it.
void adopt(QLineEdit *edit)
{
    if (edit->property(adoptedMark).toBool())
        return;
    edit->setProperty(adoptedMark, true);
    if (QAccessibleInterface *before = QAccessible::queryAccessibleInterface(edit))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
    QAccessible::registerAccessibleInterface(new LineEditAccessible(edit));  // the accessibility cache owns it
}

// Every line edit as it is polished, before it first shows.
class Adopter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                adopt(edit);
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void InstallLineEditAccessible()
{
    static const bool installed = [] {
        qApp->installEventFilter(new Adopter(qApp));  // owned by the application
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *edit = qobject_cast<QLineEdit *>(widget))
                adopt(edit);
        return true;
    }();
    (void)installed;
}

}  // namespace targetwidgets
