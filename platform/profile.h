#pragma once
// Reading INI files the way the Windows profile API does: section and key
// names match without regard to letter case, blanks around names and values
// are dropped, one pair of matching quotes (single or double) around a value
// is dropped, lines starting with ';' are comments, and a value is cut to
// the buffer size less the terminating zero.
//
// Repeats: the first occurrence of a key within its section wins, and only
// the first occurrence of a section is read; keys under a later header of
// the same name are not seen, as with Windows. A key line without '=' is a
// key without value and reads as the default. The default has its trailing
// spaces dropped and is cut like a value.
//
// Encoding: a file that starts with the UTF-16LE byte order mark (Notepad's
// "Unicode") is read as UTF-16LE, and its values come out in code page 1252,
// as the ANSI function hands them out; a character the code page lacks
// becomes '?'. A file that starts with the UTF-8 byte order mark is read as
// UTF-8 in the same way. Windows would take that mark for three characters
// of the first line and so lose the first section; the mark says plainly
// what the file holds, so it is read as meant. Any other file is code page
// 1252, and its bytes come out as they stand.
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// path is a path of this machine (already mapped, see paths.h). section and
// key are Windows-1252 bytes. A missing file, section or key gives the
// default; so does anything but a regular file of a sane size
// (settingsfile.h).
QByteArray getPrivateProfileString(const QByteArray& section, const QByteArray& key,
                                   const QByteArray& defaultValue, const QString& path,
                                   int bufferSize = 2048);

// The class library's INI reader, read-only; made on a Windows path. The
// file is read once, when the reader is made, however many keys are asked.
class IniFile {
public:
    explicit IniFile(const QString& windowsPath);
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Whether there was a file to be read; without one every key reads as
    // its default.
    bool found() const { return text_.has_value(); }

private:
    std::optional<QString> text_;  // none: no file to be read
};

}  // namespace platform
