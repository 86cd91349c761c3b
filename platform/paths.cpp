#include "platform/paths.h"

#include <QDir>

namespace platform {

QString windowsRoot()
{
    const QString root = qEnvironmentVariable("WINDOWS_ROOT");
    return root.isEmpty() ? QStringLiteral("/var/lib/tarvino/windows") : QDir::cleanPath(root);
}

QString mapWindowsPath(const QString& windowsPath)
{
    QString path = windowsPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool hasDrive = path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter()
                          && path[0].unicode() < 0x80;
    if (!hasDrive)
        return path;
    QString rest = path.mid(2);
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return windowsRoot() + QLatin1Char('/') + path[0].toUpper() + rest;
}

QString localMachineHivePath()
{
    return windowsRoot() + QStringLiteral("/HKEY_LOCAL_MACHINE.reg");
}

}  // namespace platform
