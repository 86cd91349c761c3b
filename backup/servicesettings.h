#pragma once
// How the backup reaches the server's services manager: the program's own
// settings file, beside (not inside) the registry key that holds the plan.
#include <QString>

namespace fb {
class BackupService;
}

namespace backup {

// C:\Gravolin.ini, section [Servidor]: Endereco is the server address
// (such as 127.0.0.1/3050), Senha the SYSDBA password in clear, which is why
// the file is meant to be readable only by the account that runs the backup.
// ContaServidor is the account under which the server writes the backup
// files, firebird when the key is missing; empty, no account is given access
// to the folders made here (a server that runs as root or as this account).
inline constexpr const char* SettingsFile = "C:\\Gravolin.ini";
inline constexpr const char* SettingsSection = "Servidor";
inline constexpr const char* ServerAddressKey = "Endereco";
inline constexpr const char* PasswordKey = "Senha";
inline constexpr const char* ServerAccountKey = "ContaServidor";
inline constexpr const char* DefaultServerAccount = "firebird";
inline constexpr const char* ServiceUser = "SYSDBA";

struct ServiceSettings {
    QString serverAddress;
    QString password;
    QString serverAccount;
    // Why no run can reach the server with these settings (no file that can
    // be read, no address); empty when they serve.
    QString problem;

    // Read once, at start. A missing file or key reads as empty.
    static ServiceSettings read();
};

// The component's fixed settings for the program's lifetime.
void configure(fb::BackupService& service, const ServiceSettings& settings);

}  // namespace backup
