#pragma once
// Top-level windows over X11: the window class (WM_CLASS), finding a window
// by class and whole title, raising it, flashing it. The operations on a
// widget act only when the program runs on X11 (Qt's xcb platform); on
// another platform a widget has no X11 window, handleOf gives 0 and the
// operations on 0 do nothing. Main thread only.
#include <QString>

class QWidget;

namespace platform {

using WindowHandle = unsigned long;  // an X11 window id; 0 is none

// Gives the widget's top-level X11 window the class name cls (both parts of
// WM_CLASS). Call before the window is shown, once its window flags are set:
// window managers read the class when the window is first shown.
void setWindowClass(QWidget* window, const QString& cls);

// FindWindowA: the top-level window with that class name and that whole
// title, letter case aside, or 0. Windows not yet shown count too; of
// several, the topmost.
WindowHandle findWindow(const QString& cls, const QString& title);

// SetForegroundWindow: activates and raises the window; a minimised window
// stays minimised.
void setForegroundWindow(WindowHandle window);

// FlashWindow: invert = true swaps the window between the flashed and the
// normal look (urgency hint and _NET_WM_STATE_DEMANDS_ATTENTION), false
// returns it to the normal look.
void flashWindow(WindowHandle window, bool invert);
void flashWindow(QWidget* window, bool invert);

// Whether the window shows the flashed look (its urgency hint).
bool isFlashed(WindowHandle window);

// The X11 window of the widget's top-level window (made when missing).
WindowHandle handleOf(QWidget* window);

// Qt drops a close request (what the caption bar's close button sends) that
// reaches a window while a modal box blocks it, and the request is lost for
// good. For this top-level window such a request is kept instead, and the
// window is closed once no box blocks it any more.
void keepCloseRequests(QWidget* window);

}  // namespace platform
