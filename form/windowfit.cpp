#include "windowfit.h"

#include "display.h"
#include "exceptions.h"
#include "finder.h"
#include "hexmenu.h"
#include "hexpane.h"
#include "sendpreview.h"
#include "ui_Unit1.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace {

const QString fitKey = QStringLiteral("view/fitToWindow");

// Positions in ControlPlaces.
enum : size_t { button1, memo1, edit1, memo2, memo3, button2, label1, label2, label3, label4, comboBox1, label5, button3 };

QList<QWidget *> controlsOf(Ui::TForm1 &c)
{
    return {c.Button1, c.Memo1, c.Edit1, c.Memo2, c.Memo3, c.Button2, c.Label1,
            c.Label2,  c.Label3, c.Label4, c.ComboBox1, c.Label5, c.Button3};
}

}  // namespace

ControlPlaces FittedPlaces(const ControlPlaces &designed, QSize designedSize, QSize size, int below)
{
    const int wider = std::max(size.width() - designedSize.width(), -WindowFit::smallerBy.width());
    const int taller = std::max(size.height() - below - designedSize.height(), -WindowFit::smallerBy.height());
    const int leftWidth = designed[memo1].width();
    const int rightWidth = designed[memo3].width();
    const int left = wider * leftWidth / (leftWidth + rightWidth);
    const int right = wider - left;
    const int statusHeight = designed[memo3].height();
    const int top = taller * statusHeight / (statusHeight + designed[memo2].height());

    ControlPlaces fitted = designed;
    fitted[memo1].adjust(0, 0, left, taller);
    for (size_t i : {memo2, memo3, label3, label4, comboBox1, label5, button3})
        fitted[i].translate(left, 0);
    fitted[memo3].adjust(0, 0, right, top);
    for (size_t i : {label5, comboBox1, button3, label3})
        fitted[i].translate(0, top);
    fitted[memo2].adjust(0, top, right, taller);
    return fitted;
}

WindowFit::WindowFit(QWidget &form, Ui::TForm1 &controls, QMenu &view)
    : QObject(&form), form_(form), controls_(controls), action_(view.addAction(QObject::tr("&Fit to Window"))),
      designedSize_(form.size()), minimumBefore_(form.minimumSize())
{
    const QList<QWidget *> all = controlsOf(controls);
    for (size_t i = 0; i < designed_.size(); ++i)
        designed_[i] = all[qsizetype(i)]->geometry();
    action_->setCheckable(true);
}

void WindowFit::follow(Finder &finder, SendPreview &preview, const HexMenu &hex)
{
    finder_ = &finder;
    preview_ = &preview;
    hex_ = &hex;
    form_.installEventFilter(this);
    hex.view->installEventFilter(this);
    action_->setChecked(QSettings().value(fitKey, false).toBool());
    setFitting(action_->isChecked());
    connect(action_, &QAction::toggled, this, [this](bool on) {
        ShowingExceptions([&] {
            QSettings().setValue(fitKey, on);
            setFitting(on);
        });
    });
}

void WindowFit::setFitting(bool on)
{
    if (on) {
        keepSmallest();
        keepOnScreen();
        place();
        return;
    }
    form_.setMinimumSize(minimumBefore_);
    // The designed places at the designed size; the hex pane, if shown,
    // under them as the window grew for it.
    place();
    form_.resize(designedSize_.width(), designedSize_.height() + HexPaneRoom(*hex_));
}

void WindowFit::place()
{
    const ControlPlaces places = action_->isChecked()
                                     ? FittedPlaces(designed_, designedSize_, form_.size(), HexPaneRoom(*hex_))
                                     : designed_;
    const QList<QWidget *> all = controlsOf(controls_);
    for (size_t i = 0; i < places.size(); ++i) {
        // The log under the find bar and the box over its bytes are placed
        // by what shares their room.
        if (i == memo1)
            finder_->setLogPlace(places[i]);
        else if (i == memo2)
            preview_->setBoxPlace(places[i]);
        else
            all[qsizetype(i)]->setGeometry(places[i]);
    }
    PutHexPaneUnderControls(*hex_);
}

// The hex pane's room comes on top of the controls' smallest: the pane
// may leave the screen at its foot, none of the controls.
void WindowFit::keepSmallest()
{
    form_.setMinimumSize(designedSize_ - smallerBy + QSize(0, HexPaneRoom(*hex_)));
}

// The window, frame and all, within the screen's room for windows: at a
// large scale the designed window is bigger than the screen.
void WindowFit::keepOnScreen()
{
    const QScreen *screen = form_.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QSize frame = form_.frameGeometry().size() - form_.size();
    const QSize within = form_.size().boundedTo(room.size() - frame).expandedTo(form_.minimumSize());
    if (within != form_.size())
        form_.resize(within);
    if (!form_.isVisible())
        return;
    const QRect outer = form_.frameGeometry();
    const QPoint at(std::clamp(outer.left(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
                    std::clamp(outer.top(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    if (at != outer.topLeft())
        form_.move(at);
}

// Off, the window stays as designed even where the screen is too small
// for it (a large scale): the operator is told, once, where the way out is.
void WindowFit::noteTooLarge()
{
    noted_ = true;
    const QScreen *screen = form_.screen();
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size();
    if (form_.width() > room.width() || form_.height() > room.height())
        display::AppendLine(StatusMemo, "the window is larger than the screen: View > Fit to Window fits it");
}

bool WindowFit::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!action_->isChecked() && watched == &form_ && type == QEvent::Show && !noted_)
        ShowingExceptions([this] { noteTooLarge(); });
    if (action_->isChecked()) {
        if (watched == &form_ && type == QEvent::Resize)
            ShowingExceptions([this] { place(); });
        else if (watched == &form_ && type == QEvent::Show)
            ShowingExceptions([this] { keepOnScreen(); });
        else if (watched == hex_->view && (type == QEvent::Show || type == QEvent::Hide))
            ShowingExceptions([this, type] {
                keepSmallest();
                if (type == QEvent::Show)
                    keepOnScreen();  // the window grew for the pane
                place();
            });
    }
    return QObject::eventFilter(watched, event);
}
