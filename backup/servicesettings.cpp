/*
 * Reads the server's settings from the ini file once and copies them into the backup component. A
 * problem found here does not stop the start-up: RunBackup throws it before attaching, so each run
 * fails with this text.
 */
#include "backup/servicesettings.h"

#include "firebird/backupservice.h"
#include "platform/profile.h"

namespace backup {

namespace {

const QString UnreadableText = QStringLiteral("não foi possível ler %1 ao iniciar o Gravolin");
const QString NoAddressText = QStringLiteral("%1 não informa o endereço do servidor (%2 em [%3])");

}  // namespace

ServiceSettings ServiceSettings::read()
{
    const QString file = QString::fromLatin1(SettingsFile);
    const platform::IniFile ini(file);
    const QString section = QString::fromLatin1(SettingsSection);
    // Only the account key has a default; the address and the password read as empty when absent.
    ServiceSettings settings{ini.readString(section, QString::fromLatin1(ServerAddressKey), QString()),
                             ini.readString(section, QString::fromLatin1(PasswordKey), QString()),
                             ini.readString(section, QString::fromLatin1(ServerAccountKey),
                                            QString::fromLatin1(DefaultServerAccount)),
                             QString()};
    // A file that cannot be read is reported first, since its address would also read as empty.
    if (!ini.found())
        settings.problem = UnreadableText.arg(file);
    else if (settings.serverAddress.isEmpty())
        settings.problem = NoAddressText.arg(file, QString::fromLatin1(ServerAddressKey), section);
    return settings;
}

void configure(fb::BackupService& service, const ServiceSettings& settings)
{
    service.serverName = settings.serverAddress;
    service.params = {QStringLiteral("user_name=") + QString::fromLatin1(ServiceUser),
                      QStringLiteral("password=") + settings.password};
    service.loginPrompt = false;
    service.verbose = true;
    service.noGarbageCollection = true;
}

}  // namespace backup
