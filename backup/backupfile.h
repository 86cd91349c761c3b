#pragma once
// Where a backup goes: its folder on this machine and the file name that
// the server is given.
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

// Creates the folder and any missing parents; a trailing separator is
// ignored. An empty name throws; otherwise returns whether the folder exists
// afterwards.
bool forceDirectories(const QString& dir);

}  // namespace backup
