/*
 * Turns a port text into a number. The text is first looked up as a TCP service name in the
 * system's table, and only when that fails is it read as plain decimal digits; anything else gives
 * 0.
 */
#include "platform/port.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <array>

namespace platform {

namespace {

bool serviceNamed(const QByteArray& name, std::uint16_t& port)
{
    servent entry{};
    servent* found = nullptr;
    std::array<char, 1024> scratch{};
    if (getservbyname_r(name.constData(), "tcp", &entry, scratch.data(), scratch.size(), &found) != 0
        || found == nullptr)
        return false;
    // s_port holds the port in network byte order inside an int; ntohs gives the host value.
    port = ntohs(static_cast<std::uint16_t>(found->s_port));
    return true;
}

std::uint16_t decimalPort(const QByteArray& digits)
{
    if (digits.isEmpty())
        return 0;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + unsigned(c - '0');
        // Checked after each digit, so "65536" or any longer run of digits gives 0 before the
        // value can wrap.
        if (value > 65535)
            return 0;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::uint16_t portFromText(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QByteArray bytes = text.toLatin1();
    std::uint16_t port = 0;
    if (serviceNamed(bytes, port))
        return port;
    return decimalPort(bytes);
}

}  // namespace platform
