#pragma once
// The programs talk to files, the registry, sockets and the database in 8-bit
// Windows-1252 text; inside they use QString. These convert at the boundary.
#include <QByteArray>
#include <QString>

namespace platform {

// Characters that code page 1252 cannot hold become '?', as the ANSI
// conversion of Windows does.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

}  // namespace platform
