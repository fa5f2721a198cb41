/*
 * Shows below the send box which bytes its last line stands for, while escapes or hex input is on.
 * The label takes its room from the bottom of the box and gives it back when both are off. refresh
 * decides whether it shows and what it says, and place divides the room, with boxPlace_ as the
 * whole area the two share.
 */
#include "sendpreview.h"

#include "localtext.h"
#include "sendend.h"
#include "typedbytes.h"

#include <QAction>
#include <QPlainTextEdit>

#include <algorithm>

SendPreview::SendPreview(QPlainTextEdit &box, const SendMenu &menu, std::function<QString()> lastLine)
    : QLabel(box.parentWidget()), box_(box), menu_(menu), lastLine_(std::move(lastLine)),
      boxPlace_(box.geometry()), boxDescription_(box.accessibleDescription())
{
    setObjectName(QStringLiteral("sendPreview"));
    setAccessibleName(QObject::tr("Bytes Enter sends"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden before the first refresh, which takes isHidden() as the state it has to change.
    hide();
    connect(&box, &QPlainTextEdit::textChanged, this, &SendPreview::refresh);
    for (QAction *action : {menu.endCrLf, menu.endLf, menu.endCr, menu.endNone, menu.escapes, menu.hexInput})
        connect(action, &QAction::toggled, this, &SendPreview::refresh);
    refresh();
}

QString SendPreview::textFor(const std::optional<std::string> &bytes, std::string_view end, const std::string &error)
{
    if (!bytes)
        return QObject::tr("Nothing goes: %1").arg(text::Decoded(error));
    // The limit is on the line without its end: 9998 bytes pass and 9999 are refused, even when
    // the end adds two more.
    if (bytes->size() > 9998)
        return QObject::tr("Nothing goes: %1 bytes, more than a line may have (9998)").arg(bytes->size());
    const std::string all = *bytes + std::string(end);
    QString said = all.size() == 1 ? QObject::tr("1 byte") : QObject::tr("%1 bytes").arg(all.size());
    // Both the line and its end are empty, so there is nothing to list after the count.
    if (all.empty())
        return said;
    said += QStringLiteral(": ") + QString::fromLatin1(text::HexText(std::string_view(all).substr(0, bytesListed)));
    if (all.size() > bytesListed)
        said += QObject::tr(" and %1 more").arg(all.size() - bytesListed);
    return said;
}

void SendPreview::refresh()
{
    const bool shown = menu_.escapes->isChecked() || menu_.hexInput->isChecked();
    if (!shown) {
        // Only on the change to hidden, so that typing with both switches off does not set the
        // box's geometry at each key. isHidden() also holds before the window is shown, when
        // isVisible() would be false for either state.
        if (!isHidden()) {
            hide();
            box_.setGeometry(boxPlace_);
            box_.setAccessibleDescription(boxDescription_);
        }
        return;
    }
    std::string error;
    const std::optional<std::string> bytes = BytesOfLine(menu_, lastLine_(), &error);
    const QString said = textFor(bytes, net::SendEndBytes(net::SendEndInForce()), error);
    // Shown first, because place() gives the box the whole area while the label is hidden.
    if (isHidden()) {
        show();
        place();
    }
    if (text() != said) {
        setText(said);
        setAccessibleDescription(said);
        box_.setAccessibleDescription(said);
    }
}

// To move the box, call this: a geometry set on the box directly is lost at the next place().
void SendPreview::setBoxPlace(const QRect &place)
{
    boxPlace_ = place;
    this->place();
}

void SendPreview::place()
{
    if (isHidden()) {
        box_.setGeometry(boxPlace_);
        return;
    }
    // Two lines of the window's font.
    const int height = 2 * fontMetrics().lineSpacing() + 2;
    constexpr int gap = 3;
    box_.setGeometry(boxPlace_.adjusted(0, 0, 0, -(height + gap)));
    // QRect's bottom() is the last row inside, hence the + 1. For an area from y 100, 100 high,
    // and a line spacing of 15, height is 32: the box shrinks by 35 to rows 100 to 164, the gap is
    // 165 to 167, and the label starts at 199 + 1 - 32 = 168 and ends at 199.
    setGeometry(boxPlace_.left(), boxPlace_.bottom() + 1 - height, boxPlace_.width(), height);
}
