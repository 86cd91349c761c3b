#pragma once
// Where a form is placed when it is first shown.

class QWidget;

namespace platform {

// Centres the top-level window, at its present size, on the primary screen's
// area that is free of panels and docks. Call once the window has its size.
void centreOnScreen(QWidget* window);

}  // namespace platform
