#pragma once
// WINDOWS_ROOT names the folder that plays the Windows machine's own places:
// its "C" subfolder is drive C:, its HKEY_LOCAL_MACHINE.reg the registry hive.
#include <QString>

namespace platform {

// The folder named by WINDOWS_ROOT; when unset or empty,
// /var/lib/tarvino/windows.
QString windowsRoot();

// "C:\TARVINO.Ini" -> <root>/C/TARVINO.Ini. Drive letters map to upper-case
// folder names; backslashes become slashes. A path without a drive is
// returned with its separators converted only.
QString mapWindowsPath(const QString& windowsPath);

// The registry hive file: <root>/HKEY_LOCAL_MACHINE.reg.
QString localMachineHivePath();

}  // namespace platform
