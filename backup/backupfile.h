#pragma once
// The name of a backup file, which the server is given.
#include <QDateTime>
#include <QString>

namespace backup {

// Joins the backup folder and the stamp. The Windows program put a
// backslash here; the server here takes "/".
inline constexpr QChar PathSeparator = QLatin1Char('/');

// "yyyymmddnnhh": year, month, day, then minutes, then hours (minutes come
// before hours, as the existing backup files are named).
QString backupStamp(const QDateTime& moment);

// backupDir exactly as stored (no separator trimmed or added), the
// separator, the stamp and ".gbk".
QString backupFileName(const QString& backupDir, const QDateTime& moment);

}  // namespace backup
