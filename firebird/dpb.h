#pragma once
// The database parameter block of an attachment.
#include <QByteArray>
#include <QStringList>

namespace fb {

// From "name=value" lines: user_name, password, lc_ctype and sql_role_name
// are known; any other name throws ClientError. Values go as Windows-1252.
QByteArray databaseParameterBlock(const QStringList& params);

}  // namespace fb
