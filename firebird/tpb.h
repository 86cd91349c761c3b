#pragma once
// The transaction parameter block.
#include <QByteArray>
#include <QStringList>

namespace fb {

// From parameter words such as "read_committed", "rec_version", "nowait";
// an unknown word throws ClientError. No words give an empty block, which
// leaves the server's default transaction.
QByteArray transactionParameterBlock(const QStringList& words);

}  // namespace fb
