#pragma once
// The program's start without a window (--headless): an application object
// that opens no display, the socket layer, the run.

struct Options;

// Runs the server without a window until the run ends; returns its exit
// status. Makes no widget, and no QGuiApplication: no platform plugin is
// loaded, and neither DISPLAY nor QT_QPA_PLATFORM is needed.
int RunHeadless(int &argc, char **argv, const Options &options);
