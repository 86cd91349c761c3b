#include "platform/hostname.h"

#include <cstring>
#include <unistd.h>

namespace platform {

QByteArray localHostName()
{
    // Like the Windows call, a failure is not examined: the zeroed buffer
    // then gives an empty name.
    char buffer[255] = {};
    (void)::gethostname(buffer, sizeof buffer);
    return QByteArray(buffer, static_cast<qsizetype>(::strnlen(buffer, sizeof buffer)));
}

}  // namespace platform
