#include "command.h"

#include "rule.h"

namespace commands {

bool SentAtOnce(const Command &command)
{
    return !command.sequence && command.everyMs == 0;
}

QString StepText(const Step &step)
{
    switch (step.kind) {
    case StepKind::wait:
        return QStringLiteral("wait ") + replies::DelayText(step.ms);
    case StepKind::expect:
        return QStringLiteral("expect %1 within %2").arg(step.written, replies::DelayText(step.ms));
    case StepKind::send:
        break;
    }
    return step.written.isEmpty() ? QStringLiteral("send") : QStringLiteral("send ") + step.written;
}

QString OptionsText(const Command &command)
{
    QString options;
    if (command.everyMs > 0)
        options += QStringLiteral(" every ") + replies::DelayText(command.everyMs);
    if (command.times > 0)
        options += QStringLiteral(" times %1").arg(command.times);
    if (command.toAll)
        options += QStringLiteral(" to all");
    return options;
}

}  // namespace commands
