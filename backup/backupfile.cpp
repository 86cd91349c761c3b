#include "backup/backupfile.h"

#include "platform/errors.h"

#include <QDir>

namespace backup {

QString backupStamp(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyyMMddmmHH"));
}

QString backupFileName(const QString& backupDir, const QDateTime& moment)
{
    return backupDir + PathSeparator + backupStamp(moment) + QStringLiteral(".gbk");
}

bool forceDirectories(const QString& dir)
{
    if (dir.isEmpty())
        throw platform::Exception("Unable to create directory");
    return QDir().mkpath(dir);
}

}  // namespace backup
