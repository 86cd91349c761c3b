#pragma once
// The programs talk to files, the registry, sockets and the database in 8-bit
// Windows-1252 text; inside they use QString. These convert at the boundary.
#include <QByteArray>
#include <QString>

namespace platform {

// Characters that code page 1252 cannot hold become '?'. The five bytes
// that the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand
// for the control characters of the same number, as in Windows, so every
// byte survives the trip through a QString and back.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

}  // namespace platform
