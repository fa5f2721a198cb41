#pragma once
// The window's controls bound to the display targets.

class LogView;
class QComboBox;

namespace targetwidgets {

// Binds the two logs and the socket list (display.h) to these controls,
// which must live until display::BeginClosing; a later call binds others in
// their place. Window's thread, which it makes the display's.
void BindTargets(LogView *status, LogView *received, QComboBox *sockets);

}  // namespace targetwidgets
