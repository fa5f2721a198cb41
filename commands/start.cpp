// Runs started.

#include "runkinds.h"
#include "scheduler.h"

namespace commands {

std::vector<RunId> Start(const Command &command, const std::vector<Target> &targets)
{
    std::vector<RunId> ids;
    if (targets.empty() || command.steps.empty())
        return ids;
    if (!command.sequence) {
        ids.push_back(internal::NextId());
        internal::Schedule(internal::MakeRepeat(ids.back(), command, targets));
        return ids;
    }
    for (const Target &target : targets) {
        ids.push_back(internal::NextId());
        internal::Schedule(internal::MakeSequence(ids.back(), command, target));
    }
    return ids;
}

RunId SendFile(const FileSend &file, Target target, QString *error)
{
    const RunId id = internal::NextId();
    std::shared_ptr<internal::Run> run = internal::MakeFileSend(id, file, target, error);
    if (!run)
        return 0;
    internal::Schedule(std::move(run));
    return id;
}

}  // namespace commands
