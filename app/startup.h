#pragma once
// The program's start: the application, the socket layer, the main window.

#include <functional>

class TForm1;

// The program's name, version and organisation, for its settings, its
// --version and its dialogs. Needs no application object.
void NameApplication();

// Creates the application and the main window, runs until the window closes;
// returns 0; the translations loaded (translations.h) are put in force.
// `started`, if given, runs once the window is shown. Ends the
// process with status 2 when no window can be opened.
int RunApplication(int &argc, char **argv, const std::function<void(TForm1 &)> &started = {});
