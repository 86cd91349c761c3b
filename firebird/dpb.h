#pragma once
// The database parameter block of an attachment.
#include <QByteArray>
#include <QStringList>

namespace fb {

// From "name=value" lines: user_name, password, lc_ctype and sql_role_name
// are known; any other name throws ClientError. Values go in the system's
// own encoding (UTF-8 here), in which the client library reads them.
QByteArray databaseParameterBlock(const QStringList& params);

}  // namespace fb
