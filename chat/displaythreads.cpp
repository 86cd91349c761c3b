#include "chat/displaythreads.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <future>
#include <memory>
#include <utility>

namespace chat {

DisplayThreads::Place::Place(Place&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

DisplayThreads::Place& DisplayThreads::Place::operator=(Place&& other) noexcept
{
    if (this != &other) {
        if (owner_)
            owner_->leave();
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

DisplayThreads::Place::~Place()
{
    if (owner_)
        owner_->leave();
}

void DisplayThreads::Place::runOnMainThread(std::function<void()> call)
{
    std::future<void> ran;
    {
        // Queued under the lock, so that close() either finds the call in
        // the queue, where it drops it, or comes first and nothing is queued.
        std::lock_guard lock(owner_->mutex_);
        if (owner_->closed_)
            return;
        // The promise goes with the queued call: run or dropped, the call
        // lets it go, and the wait below ends either way.
        auto done = std::make_shared<std::promise<void>>();
        ran = done->get_future();
        QMetaObject::invokeMethod(
            &owner_->mainThreadCalls_,
            [done, call = std::move(call)] {
                call();
                done->set_value();
            },
            Qt::QueuedConnection);
    }
    ran.wait();
}

DisplayThreads::~DisplayThreads()
{
    join();
}

std::optional<DisplayThreads::Place> DisplayThreads::takePlace()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || alive_ < MaxAlive; });
    if (closed_)
        return std::nullopt;
    ++alive_;
    return Place(this);
}

void DisplayThreads::leave()
{
    std::lock_guard lock(mutex_);
    --alive_;
    changed_.notify_all();
}

void DisplayThreads::close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    QCoreApplication::removePostedEvents(&mainThreadCalls_, QEvent::MetaCall);
}

void DisplayThreads::join()
{
    close();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return alive_ == 0; });
}

int DisplayThreads::alive() const
{
    std::lock_guard lock(mutex_);
    return alive_;
}

}  // namespace chat
