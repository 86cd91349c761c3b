#pragma once
#include <QString>

namespace platform {

// Stand-in for WinExec: starts the program at path with no arguments and no
// shell, detached. Returns a value above 31 when it was started; 2 when the
// file is missing, 5 when it cannot be executed, 11 for a bad format, as
// Windows does.
unsigned winExec(const QString& path, int showMode);

// The full path of the running executable.
QString executablePath();

}  // namespace platform
