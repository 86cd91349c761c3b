#include "backup/servicesettings.h"

#include "firebird/backupservice.h"
#include "platform/profile.h"

namespace backup {

ServiceSettings ServiceSettings::read()
{
    const platform::IniFile ini(QString::fromLatin1(SettingsFile));
    const QString section = QString::fromLatin1(SettingsSection);
    return {ini.readString(section, QString::fromLatin1(ServerAddressKey), QString()),
            ini.readString(section, QString::fromLatin1(PasswordKey), QString())};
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
