/*
 * Builds the backup file's path from the folder and the moment; the server is given this name as
 * the backup target.
 */
#include "backup/backupfile.h"

namespace backup {

QString backupStamp(const QDateTime& moment)
{
    // A moment at 14:05 ends in "0514": minutes, then hours.
    return moment.toString(QStringLiteral("yyyyMMddmmHH"));
}

QString backupFileName(const QString& backupDir, const QDateTime& moment)
{
    return backupDir + PathSeparator + backupStamp(moment) + QStringLiteral(".gbk");
}

}  // namespace backup
