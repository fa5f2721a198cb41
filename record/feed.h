#pragma once
// Which recorder Line() feeds: record's own.

namespace record {

class Recorder;

namespace internal {

// From now on Line() hands its lines to `recorder`.
void Attach(Recorder *recorder);
// Line() hands `recorder` nothing more; once this returns, no Line() call is
// still inside it. Does nothing if another recorder is attached.
void Detach(Recorder *recorder);

}  // namespace internal
}  // namespace record
