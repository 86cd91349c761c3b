#pragma once
// Host-name resolution that gives up in time. The system's getaddrinfo has
// no time limit of its own: a silent name server holds it for as long as
// resolv.conf's timeouts and attempts add up to, for each server.
#include <QByteArray>

#include <netinet/in.h>

#include <chrono>
#include <optional>

namespace platform {

// At most this many look-ups run at once. A look-up that was given up on
// still runs to its end on its own thread; while this many do, a new one
// fails at once rather than add another thread.
inline constexpr int MaxPendingLookups = 4;

// The first IPv4 address of the host through the system's host-name
// resolution, or none when it does not resolve within the timeout.
std::optional<in_addr> resolveIPv4(const QByteArray& host, std::chrono::milliseconds timeout);

}  // namespace platform
