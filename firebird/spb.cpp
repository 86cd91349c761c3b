/*
 * Builds the services attachment block from "name=value" lines and the request buffer of a service
 * start. serviceAttachBlock hands a two-byte version header and the two known names to the shared
 * block builder. ServiceRequest appends items, in the order the caller adds them, after the action
 * byte its constructor put first.
 */
#include "firebird/spb.h"

#include "firebird/errors.h"
#include "firebird/paramblock.h"

#include <ibase.h>

namespace fb {

namespace {

constexpr ParamCode SpbCodes[] = {
    {"user_name", isc_spb_user_name},
    {"password", isc_spb_password},
};

}  // namespace

QByteArray serviceAttachBlock(const QStringList& params)
{
    const char header[] = {isc_spb_version, isc_spb_current_version};
    return attachmentBlock(QByteArray(header, sizeof header), params, SpbCodes, "spb");
}

void ServiceRequest::addString(char item, const QByteArray& value)
{
    // The length word has two bytes, so 65535 is the largest value. For example, a 300-byte value
    // gets 0x2C and then 0x01.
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
    // Four bytes, low byte first: 0x01020304 goes as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        buffer_.append(char((value >> shift) & 0xFF));
}

}  // namespace fb
