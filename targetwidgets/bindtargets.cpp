/*
 * Puts two log views and a combo box behind the display's interfaces. The adapters are static, so
 * a later binding only points them at other controls, and a null control is handed on as no
 * target.
 */
#include "bindtargets.h"

#include "comboentries.h"
#include "display.h"
#include "logview.h"

namespace targetwidgets {
namespace {

class LogViewTarget final : public display::LogTarget {
public:
    LogView *view = nullptr;

    void appendLine(std::string_view text, qint64 arrivalMs) override { view->appendLine(text, arrivalMs); }
    size_t appendLines(std::span<const ReceivedLine> lines) override { return size_t(view->appendLines(lines)); }
};

// One set for the process: there is one window's thread and one binding.
LogViewTarget statusTarget;
LogViewTarget receivedTarget;
ComboEntries socketEntries;

template <class Target>
Target *boundTo(Target &target, auto *control)
{
    // Stored even when null, so that no pointer from an earlier binding stays behind.
    target.view = control;
    return control ? &target : nullptr;
}

}  // namespace

void BindTargets(LogView *status, LogView *received, QComboBox *sockets)
{
    socketEntries.combo = sockets;
    display::Bind(boundTo(statusTarget, status), boundTo(receivedTarget, received),
                  sockets ? &socketEntries : nullptr);
}

}  // namespace targetwidgets
