#pragma once
// Statements of an update object name their parameters (":NOMEPC",
// ":OLD_CODCONFESTACAOTARVINO"); the client library takes "?" markers.
#include <QString>
#include <QStringList>

namespace fb {

struct PositionalSql {
    QString sql;        // each ":NAME" replaced by "?"
    QStringList names;  // the names, one per marker, in order
};

// Quoted strings, quoted identifiers and comments are left as they are.
PositionalSql toPositional(const QString& sql);

}  // namespace fb
