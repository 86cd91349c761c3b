#pragma once
// The statements that write a cached-updates query's changes, and how a
// row of the query goes through them. Parameters named after a column take
// the row's current value; parameters named OLD_<column> take the value as
// read from the database.
#include "firebird/rowcache.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace fb {

class Database;
class Statement;
class Transaction;
struct FieldDef;

class UpdateSql {
public:
    QStringList modifySql;
    QStringList insertSql;
    QStringList deleteSql;
    QStringList refreshSql;
};

// The update object's statements for the rows of one query: they run on
// the query's database and transaction, their parameters name its fields,
// and their errors start with its name.
class RowStatements {
public:
    RowStatements(const QString& queryName, Database& database, Transaction& transaction,
                  const std::vector<FieldDef>& fields);

    // The query's update object; DatabaseError when it has none.
    const UpdateSql& require(const UpdateSql* updateObject) const;
    // Prepares one of the update object's statements with the row's values.
    void prepare(Statement& statement, const QStringList& sql, const Row& row) const;
    // Writes the row through the modify statement; a failure, or a statement
    // that does not change exactly one row, throws ClientError "User abort"
    // and the row stays changed. Afterwards the row is as read.
    void apply(const UpdateSql& updateObject, Row& row) const;

private:
    const QString& queryName_;
    Database& database_;
    Transaction& transaction_;
    const std::vector<FieldDef>& fields_;
};

}  // namespace fb
