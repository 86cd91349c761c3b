#pragma once
#include <QString>

namespace platform {

// Stand-in for WinExec: starts the program at path with no arguments and no
// shell, detached, with none of this program's files open in it. Returns 33
// when it was started; otherwise the Windows error code, below 32: 2 when
// the file is missing, 3 when a folder of the path is missing, 5 when it
// cannot be executed, 11 for a bad format, 0 when the system is out of
// resources. showMode has no counterpart for an X11 program and is not used.
unsigned winExec(const QString& path, int showMode);

// The full path of the running executable; needs no application object.
QString executablePath();

}  // namespace platform
