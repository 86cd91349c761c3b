#pragma once
#include <ibase.h>

#include <QString>

namespace fb {

// Owns one status vector; check() throws InterBaseError when it holds an
// error, with the library's message lines joined by line breaks.
class Status {
public:
    Status();
    ISC_STATUS* data() { return vector_; }
    bool failed() const;
    QString message() const;
    void check() const;
    // "call, then check" in one: status.check(api.isc_x(status.data(), ...)).
    void check(ISC_STATUS result) const;

private:
    ISC_STATUS vector_[ISC_STATUS_LENGTH];
};

}  // namespace fb
