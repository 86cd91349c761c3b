#pragma once
// Top-level windows over X11: the window class (WM_CLASS), finding a window
// by class and whole title, raising it, flashing it.
#include <QString>

class QWidget;

namespace platform {

using WindowHandle = unsigned long;  // an X11 window id; 0 is none

// Gives the widget's top-level X11 window the class name cls (both parts of
// WM_CLASS). Call before the window is shown.
void setWindowClass(QWidget* window, const QString& cls);

// FindWindowA: the top-level window with that class name and that whole
// title, or 0.
WindowHandle findWindow(const QString& cls, const QString& title);

// SetForegroundWindow: activates and raises the window; a minimised window
// stays minimised.
void setForegroundWindow(WindowHandle window);

// FlashWindow: invert = true swaps the window between the flashed and the
// normal look (urgency hint and _NET_WM_STATE_DEMANDS_ATTENTION), false
// returns it to the normal look.
void flashWindow(WindowHandle window, bool invert);
void flashWindow(QWidget* window, bool invert);

// Whether the window shows the flashed look (for tests).
bool isFlashed(WindowHandle window);

WindowHandle handleOf(QWidget* window);

}  // namespace platform
