#include "firebird/spb.h"

#include "firebird/errors.h"
#include "firebird/paramline.h"

#include <ibase.h>

namespace fb {

QByteArray serviceAttachBlock(const QStringList& params)
{
    QByteArray spb;
    spb.append(char(isc_spb_version));
    spb.append(char(isc_spb_current_version));
    for (const QString& line : params) {
        if (line.trimmed().isEmpty())
            continue;
        const ParamLine param = splitParamLine(line);
        char code;
        if (param.name == QLatin1String("user_name"))
            code = char(isc_spb_user_name);
        else if (param.name == QLatin1String("password"))
            code = char(isc_spb_password);
        else
            throw ClientError(QStringLiteral("SPB Constant (isc_spb_%1) is unknown").arg(param.name));
        const QByteArray value = param.value.toLocal8Bit();
        // The value is never named in the message: it may be the password.
        if (value.size() > 255)
            throw ClientError(QStringLiteral("SPB value of isc_spb_%1 is longer than 255 bytes").arg(param.name));
        spb.append(code);
        spb.append(char(value.size()));
        spb.append(value);
    }
    return spb;
}

void ServiceRequest::addString(char item, const QByteArray& value)
{
    if (value.size() > 0xFFFF)
        throw ClientError(QStringLiteral("Service request item %1 is longer than 65535 bytes").arg(int(item)));
    buffer_.append(item);
    buffer_.append(char(value.size() & 0xFF));
    buffer_.append(char((value.size() >> 8) & 0xFF));
    buffer_.append(value);
}

void ServiceRequest::addNumber(char item, quint32 value)
{
    buffer_.append(item);
    for (int shift = 0; shift < 32; shift += 8)
        buffer_.append(char((value >> shift) & 0xFF));
}

}  // namespace fb
