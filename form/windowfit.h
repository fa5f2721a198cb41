#pragma once
// View → Fit to Window: while it is checked, the two logs and the send box
// take the room the window gives (more or less than the form's), the other
// controls keep their order beside them, and the window is kept within the
// screen; unchecked, every control is where the form puts it and the
// window goes back to its designed size. Off at first, remembered between
// runs (QSettings "view/fitToWindow"). Off, a window larger than the screen
// (at a large scale) says so in the status log when first shown, naming the
// item. Window's thread.

#include <QObject>
#include <QRect>
#include <QSize>

#include <array>

class Finder;
class QAction;
class QMenu;
class QWidget;
class SendPreview;
struct HexMenu;
namespace Ui {
class TForm1;
}

// The places of the thirteen controls, in the order of Ui::TForm1's
// members: Button1, Memo1, Edit1, Memo2, Memo3, Button2, Label1 to Label4,
// ComboBox1, Label5, Button3.
using ControlPlaces = std::array<QRect, 13>;

// Where the controls go in a window of `size` whose controls stand at
// `designed` in a window of `designedSize`, `below` pixels at its foot
// taken by what is under the controls: the window's growth (or shrinking)
// is shared by the received-text log on the left and the status log and
// the send box on the right, in proportion to their designed sizes; the
// rest move with their column or keep their place. A window smaller than
// WindowFit::smallerBy allows leaves the controls at that smallest size.
ControlPlaces FittedPlaces(const ControlPlaces &designed, QSize designedSize, QSize size, int below);

class WindowFit final : public QObject {
public:
    // How much smaller than designed the window may be while it fits:
    // every control still whole and apart from the others.
    static constexpr QSize smallerBy{120, 240};

    // Takes the controls' places as they are now as the designed ones, and
    // adds the item to `view`; the form owns it. Nothing moves until follow().
    WindowFit(QWidget &form, Ui::TForm1 &controls, QMenu &view);

    // Once the accessories that share the controls' places exist: the find
    // bar's log, the bytes under the send box and the hex pane follow the
    // controls. Puts the choice last remembered in force.
    void follow(Finder &finder, SendPreview &preview, const HexMenu &hex);

    QAction *action() const { return action_; }
    const ControlPlaces &designed() const { return designed_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFitting(bool on);
    void place();
    void keepSmallest();
    void keepOnScreen();
    void noteTooLarge();

    QWidget &form_;
    Ui::TForm1 &controls_;
    QAction *action_;
    ControlPlaces designed_;
    QSize designedSize_;
    QSize minimumBefore_;  // the form's own, given back when fitting ends
    Finder *finder_ = nullptr;
    SendPreview *preview_ = nullptr;
    const HexMenu *hex_ = nullptr;
    bool noted_ = false;  // whether the window's size was looked at, off, once shown
};
