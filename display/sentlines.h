#pragma once
// Whether the lines that go to clients are shown in the received-text log
// too (text/sentline.h), as the operator chose: every sender asks before
// it makes a sent line, at the cost of one relaxed load. Any thread.

namespace display {

void ShowSentLines(bool shown);
bool SentLinesShown();

}  // namespace display
