#include "hexmenu.h"

#include "exceptions.h"
#include "finder.h"
#include "hexpane.h"
#include "logview.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QString paneKey = QStringLiteral("view/hexPane");
const QString rowsKey = QStringLiteral("view/hexRows");

// Eight rows of 16 bytes and the line above them.
constexpr int paneHeight = 168;
constexpr int gap = 8;      // between the controls and the pane
constexpr int margin = 12;  // below the pane, as below the logs

}  // namespace

// Where the pane goes and what it follows: it takes no room of any control,
// the window grows under them instead, and gives the room back.
class HexPanePlace final : public QObject {
public:
    HexPanePlace(HexPane &pane, QWidget &form, LogView &received, QWidget &sendBox)
        : QObject(&pane), pane_(pane), form_(form), received_(received), sendBox_(sendBox), shown_(&received)
    {
    }

    void setShown(bool on)
    {
        if (on == !pane_.isHidden())
            return;
        if (!on) {
            pane_.hide();
            pane_.follow(nullptr);
            form_.resize(form_.width(), std::max(form_.minimumHeight(), form_.height() - grown_));
            grown_ = 0;
            return;
        }
        putUnderControls();
        grown_ = std::max(0, pane_.geometry().bottom() + 1 + margin - form_.height());
        form_.resize(form_.width(), form_.height() + grown_);
        pane_.follow(shown_);
        pane_.show();
    }

    void putUnderControls()
    {
        const int top = std::max(received_.geometry().bottom(), sendBox_.geometry().bottom()) + 1 + gap;
        const int left = received_.x();
        pane_.setGeometry(left, top, sendBox_.geometry().right() + 1 - left, paneHeight);
    }

    // The log the operator sees in the received-text log's place.
    void setLog(LogView *shown)
    {
        shown_ = shown;
        if (!pane_.isHidden())
            pane_.follow(shown);
    }

private:
    HexPane &pane_;
    QWidget &form_;
    LogView &received_;
    QWidget &sendBox_;
    QPointer<LogView> shown_;
    int grown_ = 0;  // what the window grew by for the pane
};

namespace {

QAction *checkable(QMenu &view, const QString &label)
{
    QAction *action = view.addAction(label);
    action->setCheckable(true);
    return action;
}

}  // namespace

HexMenu AddHexMenu(QMenu &view, QWidget &form, LogView &received, QWidget &sendBox)
{
    HexMenu menu;
    menu.view = new HexPane(&form);  // the form's
    menu.view->hide();
    menu.place = new HexPanePlace(*menu.view, form, received, sendBox);  // the pane's
    menu.pane = checkable(view, QObject::tr("&Hex Pane"));
    menu.rows = checkable(view, QObject::tr("Hex &Rows"));
    menu.rows->setChecked(QSettings().value(rowsKey, false).toBool());
    received.setShowHexRows(menu.rows->isChecked());
    QObject::connect(menu.rows, &QAction::toggled, &form, [&received](bool shown) {
        ShowingExceptions([&] {
            QSettings().setValue(rowsKey, shown);
            received.setShowHexRows(shown);
        });
    });
    return menu;
}

void PlaceHexPane(const HexMenu &menu, Finder &finder)
{
    HexPanePlace *showing = menu.place;
    QObject::connect(&finder, &Finder::shownChanged, showing, [showing](LogView *shown) { showing->setLog(shown); });
    showing->setLog(finder.shown());
    QObject::connect(menu.pane, &QAction::toggled, showing, [showing](bool shown) {
        ShowingExceptions([&] {
            QSettings().setValue(paneKey, shown);
            showing->setShown(shown);
        });
    });
    ShowHexPane(menu, QSettings().value(paneKey, false).toBool());
}

int HexPaneRoom(const HexMenu &menu)
{
    return menu.view->isHidden() ? 0 : gap + paneHeight;
}

void PutHexPaneUnderControls(const HexMenu &menu)
{
    if (!menu.view->isHidden())
        menu.place->putUnderControls();
}

void ShowHexPane(const HexMenu &menu, bool shown)
{
    const QSignalBlocker quiet(menu.pane);
    menu.pane->setChecked(shown);
    menu.place->setShown(shown);
}
