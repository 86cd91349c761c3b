// The suite settings file and the database location and login taken from it.
#include "chat/UChat.h"
#include "chat/settings.h"

#include "platform/profile.h"
#include "platform/text.h"

namespace chat {

namespace {
const QString SettingsFile = QStringLiteral("C:\\TARVINO.Ini");
const QString SettingsSection = QStringLiteral("Dados");
}  // namespace

// Subtracts amount from each byte modulo 256, so with amount 3 the byte 0x64 becomes 0x61 and 0x01
// becomes 0xFE; the result is as long as the input.
QByteArray UnshiftText(const QByteArray& text, int amount)
{
    QByteArray result;
    result.reserve(text.size());
    for (char c : text)
        result.append(char((static_cast<unsigned char>(c) - amount) & 0xFF));
    return result;
}

// The preset stays unless the server type is exactly "W" or "L": "W" joins ip, unidade and dir to
// a backslash path, and "L" leaves unidade out and uses forward slashes.
QString DatabaseLocation(const QString& tipoServidor, const QString& ip, const QString& unidade, const QString& dir,
                         const QString& preset)
{
    QString location = preset;
    if (tipoServidor == QLatin1String("W"))
        location = ip + unidade + dir + QStringLiteral("\\Dados\\tarvino.gdb");
    if (tipoServidor == QLatin1String("L"))
        location = ip + dir + QStringLiteral("/tarvino/dados/tarvino.gdb");
    return location;
}

// Each key is read with the argument's current value as its default, so a key missing from the
// section leaves that argument unchanged.
void TFChat::ReadIniSettings(QString& ip, QString& unidade, QString& senha, QString& tipoServidor, QString& dir)
{
    const platform::IniFile ini(SettingsFile);
    ip = ini.readString(SettingsSection, QStringLiteral("IP"), ip);
    unidade = ini.readString(SettingsSection, QStringLiteral("UNIDADE"), unidade);
    senha = ini.readString(SettingsSection, QStringLiteral("SENHA"), senha);
    tipoServidor = ini.readString(SettingsSection, QStringLiteral("TIPOSERVIDOR"), tipoServidor);
    dir = ini.readString(SettingsSection, QStringLiteral("DIR"), dir);
}

void TFChat::ConfigureDatabase()
{
    QString ip, unidade, senha, tipoServidor, dir;
    ReadIniSettings(ip, unidade, senha, tipoServidor, dir);
    // The stored password becomes code page 1252 bytes, each byte is shifted down by
    // PasswordShiftAmount, and the result is decoded again.
    const QString password = platform::fromCp1252(UnshiftText(platform::toCp1252(senha), PasswordShiftAmount));

    Database.databaseName = DatabaseLocation(tipoServidor, ip, unidade, dir, Database.databaseName);

    // Cleared first so that only these two login lines remain, whatever params held before.
    Database.params.clear();
    Database.params << QStringLiteral("user_name=SYSDBA");
    Database.params << QStringLiteral("password=") + password;
}

}  // namespace chat
