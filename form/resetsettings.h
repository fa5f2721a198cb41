#pragma once
// View → Reset Settings...: asks, then forgets every setting of the
// program (remembered.h), the window as it was made showing at once.

class TForm1;

// Adds the item to the form's View menu; to be called once the form is
// made, at the size it is designed with.
void AddResetSettings(TForm1 &form);
