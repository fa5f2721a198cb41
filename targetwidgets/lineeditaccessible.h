#pragma once
// One-line text fields as a screen reader reads them. Qt's own accessible
// for a line edit reports an empty attribute run at every offset, and a
// screen reader that reads a field run by run drops its last character
// ("5074" for 50741). Ours reports one run over the whole text.

namespace targetwidgets {

// Every QLineEdit made from now on, and every one not yet asked for, is read
// through ours. Idempotent; window's thread.
void InstallLineEditAccessible();

}  // namespace targetwidgets
