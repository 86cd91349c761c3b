#pragma once
// WINDOWS_ROOT names the folder that plays the Windows machine's own places:
// its "C" subfolder is drive C:, its HKEY_LOCAL_MACHINE.reg the registry hive.
#include <QString>

namespace platform {

// The folder named by WINDOWS_ROOT; when unset or empty,
// /var/lib/tarvino/windows.
QString windowsRoot();

// "C:\TARVINO.Ini" -> <root>/C/TARVINO.Ini, found as Windows finds it: name
// by name, the drive's folder first, an entry that exists under the name as
// given (the drive letter in upper case) is taken, else one that differs
// from it in letter case only (C/TARVINO.INI, c/tarvino.ini), the first in
// code order when there are several. From the first name that matches
// nothing on, the rest is kept as given. Backslashes become slashes. A path
// without a drive is returned with its separators converted only.
QString mapWindowsPath(const QString& windowsPath);

// The registry hive file: <root>/HKEY_LOCAL_MACHINE.reg.
QString localMachineHivePath();

}  // namespace platform
