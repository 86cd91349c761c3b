/*
 * Builds the layer's exceptions, whose messages reach the platform exception as UTF-8
 * std::strings; an InterBaseError keeps its engine codes so that callers can test for one.
 */
#include "firebird/errors.h"

#include <algorithm>

namespace fb {

Error::Error(const QString& message) : platform::Exception(message.toStdString()) {}

InterBaseError::InterBaseError(const QString& message, std::vector<long> gdsCodes)
    : Error(message), gdsCodes_(std::move(gdsCodes))
{
}

bool InterBaseError::hasCode(long gdsCode) const
{
    return std::find(gdsCodes_.begin(), gdsCodes_.end(), gdsCode) != gdsCodes_.end();
}

DatabaseError datasetError(const QString& dataset, const QString& message)
{
    return DatabaseError(dataset + QStringLiteral(": ") + message);
}

}  // namespace fb
