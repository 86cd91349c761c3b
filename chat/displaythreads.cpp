/*
 * Limits how many display threads live at once and runs their calls on the main thread. takePlace
 * counts a thread in under the mutex, and a Place gives it back through leave() when it is
 * destroyed or assigned over, which wakes the waiters. runOnMainThread queues a Call and blocks on
 * its future; queueTurn posts at most one runNext at a time, and each runNext runs the oldest
 * call, then posts the next turn. close() drops the waiting calls, whose broken promises end their
 * waits, and join() then waits for the count to reach zero.
 */
#include "chat/displaythreads.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <future>
#include <utility>

namespace chat {

// The moved-from place is left with a null owner, so its slot is given back only once.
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

// Dropped unrun, a call lets its promise go, which ends the wait for it.
struct DisplayThreads::Call {
    std::function<void()> run;
    std::promise<void> done;
};

void DisplayThreads::Place::runOnMainThread(std::function<void()> call)
{
    DisplayThreads& owner = *owner_;
    auto waiting = std::make_shared<Call>();
    waiting->run = std::move(call);
    std::future<void> ran = waiting->done.get_future();
    {
        // Queued under the lock, so that close() either finds the call
        // waiting, where it drops it, or comes first and nothing is queued.
        std::lock_guard lock(owner.mutex_);
        if (owner.closed_)
            return;
        owner.waiting_.push_back(std::move(waiting));
        owner.queueTurn();
    }
    ran.wait();
}

void DisplayThreads::runNext()
{
    std::shared_ptr<Call> call;
    {
        std::lock_guard lock(mutex_);
        turnQueued_ = false;
        if (closed_ || waiting_.empty())
            return;
        call = std::move(waiting_.front());
        waiting_.pop_front();
    }
    // An exception from a call is swallowed, so done is always set and the waiting thread always
    // released.
    try {
        call->run();
    } catch (...) {
    }
    call->done.set_value();
    std::lock_guard lock(mutex_);
    // Queued while this pass runs, the turn comes in the next pass.
    if (!closed_ && !waiting_.empty())
        queueTurn();
}

void DisplayThreads::queueTurn()
{
    if (turnQueued_)
        return;
    turnQueued_ = true;
    QMetaObject::invokeMethod(&mainThreadCalls_, [this] { runNext(); }, Qt::QueuedConnection);
}

DisplayThreads::~DisplayThreads()
{
    join();
}

std::optional<DisplayThreads::Place> DisplayThreads::takePlace()
{
    std::unique_lock lock(mutex_);
    // Blocks while all MaxAlive places are taken.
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
    std::deque<std::shared_ptr<Call>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // The calls are swapped out under the lock; their promises break when dropped is destroyed
        // at return, outside the lock.
        dropped.swap(waiting_);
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
