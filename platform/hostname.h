#pragma once
#include <QByteArray>

namespace platform {

// The name the socket layer reports for this machine (gethostname), the
// bytes before the first zero; empty when it cannot give one.
QByteArray localHostName();

}  // namespace platform
