#include "platform/resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform {

namespace {

std::atomic<int> pendingLookups{0};

// Shared by the caller and the look-up's thread, so that either may be the
// last to let go of it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<in_addr> address;
};

std::optional<in_addr> firstIPv4(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address;
}

}  // namespace

std::optional<in_addr> resolveIPv4(const QByteArray& host, std::chrono::milliseconds timeout)
{
    if (pendingLookups.fetch_add(1) >= MaxPendingLookups) {
        --pendingLookups;
        return std::nullopt;
    }
    auto lookup = std::make_shared<Lookup>();
    try {
        // Detached: a look-up that was given up on cannot be cut short, and
        // the caller does not wait for it; it frees what it holds itself.
        std::thread([lookup, name = host.toStdString()] {
            std::optional<in_addr> address = firstIPv4(name);
            {
                std::lock_guard lock(lookup->mutex);
                lookup->address = address;
                lookup->done = true;
            }
            lookup->finished.notify_all();
            --pendingLookups;
        }).detach();
    } catch (const std::system_error&) {
        --pendingLookups;
        return std::nullopt;
    }
    std::unique_lock lock(lookup->mutex);
    if (!lookup->finished.wait_for(lock, timeout, [&] { return lookup->done; }))
        return std::nullopt;
    return lookup->address;
}

}  // namespace platform
