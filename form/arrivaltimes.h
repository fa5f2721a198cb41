#pragma once
// View → Arrival times: whether the received-text log shows each line's
// arrival time, remembered between runs.

class LogView;

// The operator's last choice (QSettings "view/arrivalTimes"); off at first.
bool ArrivalTimesChosen();
void RememberArrivalTimes(bool shown);

// Shows or hides the arrival times in the form's received-text log.
void ShowArrivalTimes(LogView &received, bool shown);
