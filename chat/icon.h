#pragma once
// The chat program's icon, drawn in code.
#include <QIcon>

namespace chat {

// Two speech bubbles, one over the other: the window's and the taskbar's icon.
QIcon programIcon();

}  // namespace chat
