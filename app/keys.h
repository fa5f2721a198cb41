#pragma once
// The keys that run the window without a mouse: a shortcut for each control,
// shown in its tooltip, and Return or Enter pressing the focused button as
// Space does. The captions stay as they are.

class TForm1;

void InstallKeys(TForm1 &form);
