#pragma once
#include "platform/errors.h"

#include <QString>
#include <vector>

namespace fb {

class Error : public platform::Exception {
public:
    explicit Error(const QString& message);
};

// The client library cannot be had, or the layer refuses an operation of
// its own ("User abort" for a failed apply of cached updates).
class ClientError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "EIBClientError"; }
};

// A server or client-library error status: the library's message lines for
// the failure joined by line breaks, no SQL code. The engine codes are kept
// so that a caller can tell one failure from another.
class InterBaseError : public Error {
public:
    InterBaseError(const QString& message, std::vector<long> gdsCodes);
    const std::vector<long>& gdsCodes() const { return gdsCodes_; }
    bool hasCode(long gdsCode) const;
    const char* kind() const noexcept override { return "EIBInterBaseError"; }

private:
    std::vector<long> gdsCodes_;
};

// Dataset misuse, e.g. "QUsuariosLogados: Cannot perform this operation on
// a closed dataset".
class DatabaseError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "EDatabaseError"; }
};

// A dataset's error, which starts with the component's name.
DatabaseError datasetError(const QString& dataset, const QString& message);

}  // namespace fb
