/*
 * Moves the window, at its present size, onto the centre of the screen's free area.
 */
#include "platform/centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

void centreOnScreen(QWidget* window)
{
    // Without a primary screen the window is not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

}  // namespace platform
