#pragma once
// The program's clock held at a moment of the test's choosing while the
// object lives. It is given back as it was, to the real clock or to the
// moment of the FixedClock it was made inside, however the test ends: a
// failed check returns early and an exception unwinds, and neither leaves
// the next test a stopped clock.
#include "platform/clock.h"

#include <QDateTime>

namespace testenv {

class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment) : outer_(innermost())
    {
        innermost() = this;
        set(moment);
    }
    ~FixedClock()
    {
        innermost() = outer_;
        platform::setFixedNow(outer_ ? outer_->moment_ : QDateTime());
    }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    // Moves the clock to another moment. An outer one's new moment shows
    // once the inner one has ended.
    void set(const QDateTime& moment)
    {
        moment_ = moment;
        if (innermost() == this)
            platform::setFixedNow(moment);
    }

private:
    static FixedClock*& innermost()
    {
        static FixedClock* clock = nullptr;
        return clock;
    }

    FixedClock* outer_;
    QDateTime moment_;
};

}  // namespace testenv
