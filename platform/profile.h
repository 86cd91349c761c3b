#pragma once
// Reading INI files the way the Windows profile API does: section and key
// names match without regard to letter case, blanks around names and values
// are dropped, one pair of enclosing quotes around a value is dropped, the
// first of a repeated key wins, and a value is cut to the buffer size less
// the terminating zero. Bytes are returned as they stand in the file.
#include <QByteArray>
#include <QString>

namespace platform {

// path is a path of this machine (already mapped, see paths.h).
QByteArray getPrivateProfileString(const QByteArray& section, const QByteArray& key,
                                   const QByteArray& defaultValue, const QString& path,
                                   int bufferSize = 2048);

// The class library's INI reader, read-only; made on a Windows path.
class IniFile {
public:
    explicit IniFile(const QString& windowsPath);
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

private:
    QString path_;
};

}  // namespace platform
