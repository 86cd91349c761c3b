#pragma once
// The HKEY_LOCAL_MACHINE hive as a file in the registry editor's export
// format (see paths.h for where it lives, hivefile.h for the format). Only
// reading is supported; keys are opened for full access, which fails when
// the file is not writable.
#include "platform/errors.h"

#include <QString>
#include <memory>

namespace platform {

// The class library's registry error; what() is the text the user sees.
class RegistryError : public Exception {
public:
    using Exception::Exception;
    const char* kind() const noexcept override { return "ERegistryException"; }
};

enum class RegistryType { None, String, ExpandString, Binary, DWord, MultiString, QWord, Other };

class RegistryHive;

// The class library's registry accessor, rooted at HKEY_LOCAL_MACHINE.
// Opening a key takes a snapshot of the hive file; reads come from it.
class Registry {
public:
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Opens an existing key by its full path ("\Software\Gravolin"), never
    // creating it; a path without the leading backslash is taken from the
    // open key. False when the key is missing, the hive cannot be read,
    // or full access is refused (the hive file is not writable); the key
    // open before stays open then.
    bool openKey(const QString& path);
    void closeKey();
    bool hasOpenKey() const;

    // The value as a DWORD flag (not zero is true). Throws RegistryError
    // "Failed to get data for '<name>'" for a missing value or more than 4
    // bytes of data, "Invalid data type for '<name>'" for another type.
    bool readBool(const QString& name) const;
    int readInteger(const QString& name) const;

    // A plain or expandable string, unexpanded; a missing value, or one
    // with no data at all, is empty. Any other type throws RegistryError
    // "Invalid data type for '<name>'".
    QString readString(const QString& name) const;

private:
    std::unique_ptr<RegistryHive> hive_;  // set while a key is open
    QString currentKey_;
};

}  // namespace platform
