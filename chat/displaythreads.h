#pragma once
// The display threads of one chat window: how many may live at once, and
// their calls into the main thread, which end with the window.
#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace chat {

class DisplayThreads {
public:
    // However many messages wait for the main thread, at most this many
    // display threads (and their messages) live at once. An accept handler
    // takes its place before it reads, and waits for one while all are
    // taken, holding its worker: further connections then wait in the
    // listen queue. Above the listener's ten workers, so that slow readers
    // alone never leave a message that has been read without a place.
    static constexpr int MaxAlive = 16;

    // One display thread's place among the living; given back when it goes.
    class Place {
    public:
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place();

        // Runs call on the main thread and waits until it has run. Calls
        // run in the order in which they came here, one per turn of the
        // main thread's event loop: it runs everything queued before a pass
        // in one go, so a turn is queued for one call, and the next turn
        // only when that call has run; input, timers and painting come
        // round between two deliveries. Once the window has closed its
        // display threads the call is dropped, run or not, and this
        // returns at once.
        void runOnMainThread(std::function<void()> call);

    private:
        friend class DisplayThreads;
        explicit Place(DisplayThreads* owner) : owner_(owner) {}
        DisplayThreads* owner_;
    };

    DisplayThreads() = default;  // on the main thread
    DisplayThreads(const DisplayThreads&) = delete;
    DisplayThreads& operator=(const DisplayThreads&) = delete;
    ~DisplayThreads();

    // Waits while every place is taken; none once closed.
    std::optional<Place> takePlace();
    // Main thread: gives no more places, lets go of the handlers waiting
    // for one, and drops the calls not yet run; no call runs after it.
    void close();
    // close(), then waits until every place has been given back: by the
    // display threads, which end at once now, and by the accept handlers,
    // which the listener's stop() ends first.
    void join();

    int alive() const;

private:
    void leave();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int alive_ = 0;
    bool closed_ = false;
    struct Call;
    // Main thread: runs the oldest call waiting, and queues the next turn.
    void runNext();
    // Under the lock: queues a turn on the main thread unless one is queued.
    void queueTurn();

    // Calls not yet run, oldest first, and whether a turn to run one is
    // queued on the main thread.
    std::deque<std::shared_ptr<Call>> waiting_;
    bool turnQueued_ = false;
    // The calls wait here, on the main thread, until it runs them.
    QObject mainThreadCalls_;
};

}  // namespace chat
