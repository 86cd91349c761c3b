#pragma once
#include <ibase.h>

#include <QString>
#include <vector>

namespace fb {

// Owns one status vector; check() throws InterBaseError when it holds an
// error, with the library's message lines joined by line breaks.
class Status {
public:
    Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    ISC_STATUS* data() { return vector_; }
    bool failed() const;
    QString message() const;
    // The isc_arg_gds values, in the order the library reported them.
    std::vector<long> gdsCodes() const;
    void check() const;
    // "call, then check" in one: status.check(api.isc_x(status.data(), ...)).
    void check(ISC_STATUS result) const;
    // check(), letting go of a handle first when the call failed, so that
    // nothing later detaches or ends what was never made (or is gone).
    template <typename Handle> void checkReleasing(Handle& handle) const
    {
        if (failed()) {
            handle = 0;
            check();
        }
    }

private:
    ISC_STATUS vector_[ISC_STATUS_LENGTH];
};

}  // namespace fb
