/*
 * Writes one cached row change back through the update object's modify SQL. prepare turns named
 * parameters into positional ones, checks their count against the server's, and binds each one
 * from the row: OLD_ names from the values as read, other names from the current values. apply
 * runs this in a fresh Statement; only when exactly one row changed does it make the read values
 * equal the current ones.
 */
#include "firebird/updatesql.h"

#include "firebird/errors.h"
#include "firebird/namedparams.h"
#include "firebird/query.h"
#include "firebird/statement.h"
#include "platform/text.h"

namespace fb {

RowStatements::RowStatements(const QString& queryName, Database& database, Transaction& transaction,
                             const std::vector<FieldDef>& fields)
    : queryName_(queryName), database_(database), transaction_(transaction), fields_(fields)
{
}

const UpdateSql& RowStatements::require(const UpdateSql* updateObject) const
{
    // Applying without an update object throws, naming the query.
    if (!updateObject)
        throw datasetError(queryName_, QStringLiteral("No update object to write the changes with"));
    return *updateObject;
}

void RowStatements::prepare(Statement& statement, const QStringList& sql, const Row& row) const
{
    // The SQL lines are joined with line breaks and turned into positional parameters before
    // preparing.
    const PositionalSql positional = toPositional(sql.join(QLatin1Char('\n')));
    statement.prepare(platform::toCp1252(positional.sql));
    if (statement.parameterCount() != positional.names.size())
        throw datasetError(queryName_, QStringLiteral("The statement has %1 parameters, not %2")
                                           .arg(statement.parameterCount())
                                           .arg(positional.names.size()));
    for (int p = 0; p < int(positional.names.size()); ++p) {
        const QString& parameter = positional.names[p];
        int field = indexOfField(fields_, parameter);
        const Value* source = nullptr;
        // A name such as OLD_PRICE binds the PRICE field's value as read. An OLD_ name that
        // matches no field after the prefix falls back to a field of the full name, bound from its
        // current value.
        const int oldField = parameter.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)
                                 ? indexOfField(fields_, parameter.mid(4))
                                 : -1;
        if (oldField >= 0) {
            field = oldField;
            source = &row.asRead[field];
        } else if (field >= 0) {
            source = &row.current[field];
        } else {
            throw datasetError(queryName_, QStringLiteral("Field '%1' not found").arg(parameter));
        }
        // The field's kind decides between integer and text binding.
        statement.setParameter(p, *source, fields_[field].kind == FieldKind::Integer);
    }
}

void RowStatements::apply(const UpdateSql& updateObject, Row& row) const
{
    // The server's reason is not passed on: a failed write is the abort of
    // the apply, whatever the server said.
    int changed = 0;
    try {
        Statement statement(database_, transaction_);
        prepare(statement, updateObject.modifySql, row);
        statement.execute();
        // Counted inside the block, while the Statement still exists.
        changed = statement.changedRows();
    } catch (const InterBaseError&) {
        throw ClientError(QStringLiteral("User abort"));
    }
    // Zero rows or more than one both abort, and the row keeps its change pending.
    if (changed != 1)
        throw ClientError(QStringLiteral("User abort"));
    // Only after success do the read values take the current ones and the change count as applied.
    row.asRead = row.current;
    row.changed = false;
}

}  // namespace fb
