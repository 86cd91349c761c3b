#pragma once
// Reading a settings file whole. Only a regular file is read, and only up to
// a size that no settings file comes near: a FIFO, a device or a huge file at
// a settings path reads as a missing file, instead of hanging the program in
// open() or reading until memory runs out.
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The largest INI file read: Windows' own profile functions give up long
// before this.
inline constexpr qsizetype MaxProfileFileSize = 16 * 1024 * 1024;

// The file's bytes; nullopt when it is missing, unreadable, not a regular
// file (a link is followed) or larger than maxSize.
std::optional<QByteArray> readSettingsFile(const QString& path, qsizetype maxSize);

}  // namespace platform
