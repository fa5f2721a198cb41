#pragma once
// Under the send box, while its escapes or hex input is on: the bytes Enter
// would send of its last line, end and all ("4 bytes: 41 54 0D 0A"), or why
// it would send none. The box gives up the foot of its room for it (the
// window has none below the box), and takes it back when it hides. A screen
// reader has the same text as the label's description and as the send
// box's, read with the box, rather than an announcement at every key. With
// both off it is hidden, and the window is as designed.

#include <QLabel>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sendmenu.h"

class QPlainTextEdit;

class SendPreview final : public QLabel {
public:
    // In the box's window, owned by it; `lastLine` gives the box's last line.
    SendPreview(QPlainTextEdit &box, const SendMenu &menu, std::function<QString()> lastLine);

    // What it says of a line of `bytes` (nothing: a line that stands for
    // none, `error` saying why) followed by `end`.
    static QString textFor(const std::optional<std::string> &bytes, std::string_view end, const std::string &error);

    // The box's own place moves to `place` (the window was fitted anew);
    // it gives up its foot there while this is shown.
    void setBoxPlace(const QRect &place);

    // At most this many bytes are listed; the rest are counted.
    static constexpr size_t bytesListed = 16;

private:
    void refresh();
    void place();

    QPlainTextEdit &box_;
    SendMenu menu_;
    std::function<QString()> lastLine_;
    QRect boxPlace_;          // the box's own, given back when hidden
    QString boxDescription_;  // likewise
};
