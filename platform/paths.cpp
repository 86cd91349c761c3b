#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>

namespace platform {

namespace {

bool entryExists(const QString& path)
{
    // A link counts as the entry it is, even when it leads nowhere: Windows
    // would not pass it by for another name either.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The entry of folder that stands for name on Windows; empty when there is
// none. Qt's case folding pairs the letters of code page 1252 (Ç and ç, Š
// and š, Ÿ and ÿ) as Windows does, and leaves ß alone.
QString findEntry(const QString& folder, const QString& name)
{
    if (entryExists(folder + QLatin1Char('/') + name))
        return name;
    QString found;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && (found.isEmpty() || entry < found))
            found = entry;
    }
    return found;
}

}  // namespace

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

    const QString rest = path.mid(2);
    QStringList names;
    if (!rest.isEmpty())
        names = rest.split(QLatin1Char('/'));
    if (names.size() > 1 && names.front().isEmpty())
        names.removeFirst();  // "C:\x": the separator after the drive
    names.prepend(path[0].toUpper());

    // Once a name matches nothing, nothing below it can exist.
    QString mapped = windowsRoot();
    bool searching = true;
    for (const QString& name : names) {
        QString entry = name;
        if (searching && !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")) {
            entry = findEntry(mapped, name);
            if (entry.isEmpty()) {
                searching = false;
                entry = name;
            }
        }
        mapped += QLatin1Char('/') + entry;
    }
    return mapped;
}

QString localMachineHivePath()
{
    return windowsRoot() + QStringLiteral("/HKEY_LOCAL_MACHINE.reg");
}

}  // namespace platform
