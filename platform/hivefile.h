#pragma once
// A registry hive kept as a file in the registry editor's export format,
// read into keys and values as the ANSI registry functions return them.
//
// Its first line is "Windows Registry Editor Version 5.00" or "REGEDIT4".
// Encoding: a file with a byte order mark is UTF-16LE (as regedit writes
// version 5 files) or UTF-8, as the mark says. Without a mark, a REGEDIT4
// file is Windows-1252 (as regedit writes it), and a version 5 file is
// UTF-8, or Windows-1252 when its bytes are not valid UTF-8.
//
// Keys: "[HKEY_LOCAL_MACHINE\Software\Gravolin]", matched without regard to
// letter case. Values: "Name"="text" (escapes \\ and \"),
// "Name"=dword:0000000a, hex:.. (binary), hex(N):.. (type N; the strings of
// types 1, 2 and 7 are UTF-16LE in version 5 files and ANSI in REGEDIT4
// ones), @ for the default value; a trailing backslash continues a line.
// Names are taken in Windows-1252, as the programs ask for them. The file
// reads as an import would apply it: a key named twice merges, a value given
// twice keeps the later data. Deletions ("[-..]", "Name"=-) delete nothing
// in an export and are skipped, as is any line of another form.
#include "platform/registry.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

namespace platform {

class RegistryHive {
public:
    // A hive file larger than this is refused as one that cannot be read:
    // the programs' keys take a few kilobytes.
    static constexpr qsizetype MaxHiveFileSize = 64 * 1024 * 1024;

    struct Value {
        RegistryType type = RegistryType::None;
        // As the ANSI functions hand it out: strings in Windows-1252 with
        // their terminating zero, numbers little-endian.
        QByteArray data;
    };

    // Only keys under rootName ("HKEY_LOCAL_MACHINE") are kept. Null when the
    // file cannot be read (see settingsfile.h) or does not begin with an
    // export header.
    static std::unique_ptr<RegistryHive> load(const QString& path, const QString& rootName);

    // keyPath is relative to the root, its parts separated by '\' (empty:
    // the root). A key exists when the file names it or a key below it.
    bool hasKey(const QString& keyPath) const;
    const Value* value(const QString& keyPath, const QString& name) const;

private:
    QHash<QString, QHash<QString, Value>> keys_;  // by matchKey of path and name
};

}  // namespace platform
