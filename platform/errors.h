#pragma once
// Errors are exceptions whose text is what the user sees. kind() is the
// class name that the "Application Error" box names.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* kind() const noexcept { return "Exception"; }
};

// The silent abort: the default error handling shows nothing for it.
class Abort : public Exception {
public:
    Abort() : Exception("Operation aborted") {}
    const char* kind() const noexcept override { return "EAbort"; }
};

}  // namespace platform
