#pragma once
// What the chat takes from the suite's settings file: the database location
// and the password as the suite stores it.
#include <QByteArray>
#include <QString>

namespace chat {

// The amount by which the suite raises every character code of the stored
// password (modulo 256).
inline constexpr int PasswordShiftAmount = 10;

// Each character's code lowered by amount (only its low 8 bits count),
// modulo 256; as many characters out as in.
QByteArray UnshiftText(const QByteArray& text, int amount);

// The database location that the settings give: the "W" and "L" server
// types compose it from the settings' pieces; any other type keeps preset.
QString DatabaseLocation(const QString& tipoServidor, const QString& ip, const QString& unidade, const QString& dir,
                         const QString& preset);

}  // namespace chat
