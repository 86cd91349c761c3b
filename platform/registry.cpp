#include "platform/registry.h"

#include "platform/hivefile.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <QFile>
#include <QStringList>
#include <QtEndian>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The hive file's permission bits stand for the key's access rights. root
// passes access(W_OK) whatever the bits say, so a file that no one may
// write is also refused by its mode: that is how a read-only registry is
// set up where the programs run as root.
bool fullAccessAllowed(const QString& hivePath)
{
    const QByteArray name = QFile::encodeName(hivePath);
    struct stat info {};
    return ::access(name.constData(), R_OK | W_OK) == 0 && ::stat(name.constData(), &info) == 0
           && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

QString joinKey(const QString& base, const QString& path)
{
    QStringList parts = base.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    parts += path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('\\'));
}

[[noreturn]] void fail(const char* text, const QString& name)
{
    throw RegistryError(QString::fromLatin1(text).arg(name).toStdString());
}

}  // namespace

Registry::Registry() = default;
Registry::~Registry() = default;

bool Registry::openKey(const QString& path)
{
    const bool relative = !path.startsWith(QLatin1Char('\\'));
    const QString key = joinKey(relative && hive_ ? currentKey_ : QString(), path);

    const QString hivePath = localMachineHivePath();
    std::unique_ptr<RegistryHive> hive = RegistryHive::load(hivePath, QStringLiteral("HKEY_LOCAL_MACHINE"));
    if (!hive || !hive->hasKey(key) || !fullAccessAllowed(hivePath))
        return false;
    hive_ = std::move(hive);
    currentKey_ = key;
    return true;
}

void Registry::closeKey()
{
    hive_.reset();
    currentKey_.clear();
}

bool Registry::hasOpenKey() const
{
    return hive_ != nullptr;
}

bool Registry::readBool(const QString& name) const
{
    return readInteger(name) != 0;
}

int Registry::readInteger(const QString& name) const
{
    const RegistryHive::Value* value = hive_ ? hive_->value(currentKey_, name) : nullptr;
    // Read into a 4-byte buffer: anything longer does not fit.
    if (!value || value->data.size() > 4)
        fail("Failed to get data for '%1'", name);
    if (value->type != RegistryType::DWord)
        fail("Invalid data type for '%1'", name);
    char bytes[4] = {};
    std::copy(value->data.cbegin(), value->data.cend(), bytes);
    return static_cast<int>(qFromLittleEndian<quint32>(bytes));
}

QString Registry::readString(const QString& name) const
{
    const RegistryHive::Value* value = hive_ ? hive_->value(currentKey_, name) : nullptr;
    // The data size is asked first, and nothing more is read for none.
    if (!value || value->data.isEmpty())
        return QString();
    if (value->type != RegistryType::String && value->type != RegistryType::ExpandString)
        fail("Invalid data type for '%1'", name);
    const qsizetype end = value->data.indexOf('\0');
    return fromCp1252(end < 0 ? value->data : value->data.first(end));
}

}  // namespace platform
