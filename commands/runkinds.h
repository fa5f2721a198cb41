#pragma once
// The kinds of run. Private to commands/.

#include "run.h"

#include <memory>

namespace commands::internal {

// A command sent a round at a time to every live one of `targets`: once,
// or a round every `everyMs` until its rounds are done.
std::shared_ptr<Run> MakeRepeat(RunId id, const Command &command, std::vector<Target> targets);

// A command's steps, in order, for one connection; again every `everyMs`
// if it repeats.
std::shared_ptr<Run> MakeSequence(RunId id, const Command &command, Target target);

// A file sent to one connection; null, with why in `error`, when it cannot
// be opened.
std::shared_ptr<Run> MakeFileSend(RunId id, const FileSend &file, Target target, QString *error);

}  // namespace commands::internal
