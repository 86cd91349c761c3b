#pragma once
// One DSQL statement on a database and a transaction, with its output and
// input descriptor areas; freed when it goes. A prepared statement can be
// executed again and again while its attachment lasts; once the database has
// detached, valid() is false and the statement must be made anew.
#include "firebird/rowcache.h"
#include "firebird/sqlda.h"

#include <ibase.h>

#include <QByteArray>
#include <QString>

namespace fb {

class Database;
class Transaction;

class Statement {
public:
    Statement(Database& database, Transaction& transaction);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares in the database's dialect and describes the columns and the
    // parameters.
    void prepare(const QByteArray& sql);
    bool valid() const { return handle_ != 0; }

    int columnCount() const { return output_.count(); }
    QString columnName(int column) const;
    bool isIntegerColumn(int column) const;
    bool isTextColumn(int column) const;
    // The class library's name of the column's type, for messages.
    QString columnTypeName(int column) const;
    // Text columns: the bytes as the server sent them; integer columns: the
    // decimal digits.
    Value columnValue(int column) const;

    int parameterCount() const { return input_.count(); }
    // An integer goes as SQL_LONG (SQL_INT64 when it needs more), text as
    // SQL_VARYING bytes.
    void setParameter(int parameter, const Value& value, bool integer);

    // Whether the prepared statement gives rows to fetch.
    bool isSelect() const { return select_; }

    // Closes the rows of an earlier execution first.
    void execute();
    // false at the end of the rows.
    bool fetch();
    // Lets the server go of the rows of the last execution; the statement
    // stays prepared.
    void closeCursor();
    // The rows the executed statement updated, deleted or inserted.
    int changedRows() const;

private:
    friend class Database;
    Database* database_;
    Transaction& transaction_;
    isc_stmt_handle handle_ = 0;
    bool select_ = false;
    bool cursorOpen_ = false;
    Sqlda output_{1};
    Sqlda input_{1};
};

}  // namespace fb
