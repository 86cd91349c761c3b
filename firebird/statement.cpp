/*
 * Wraps one DSQL statement handle over the client library. The constructor allocates the handle
 * and registers the statement with its database. prepare describes the columns, growing the output
 * area when the server reports more than it holds, then gives each column a fetch buffer,
 * describes the parameters the same way and records whether rows come back. setParameter fills the
 * input area before execute, fetch refills the buffers that columnValue reads, and changedRows
 * asks the server for the last execution's counts.
 */
#include "firebird/statement.h"

#include "firebird/client.h"
#include "firebird/database.h"
#include "firebird/errors.h"
#include "firebird/inforeply.h"
#include "firebird/status.h"
#include "firebird/transaction.h"

#include <cstring>
#include <limits>

namespace fb {

namespace {

// The low bit of sqltype marks a nullable variable, so masking it off gives the same type for the
// nullable and plain forms.
int baseType(const XSQLVAR& v) { return v.sqltype & ~1; }

// A value is NULL only when the nullable bit is set and the indicator written by the fetch is
// negative.
bool isNull(const XSQLVAR& v) { return (v.sqltype & 1) && v.sqlind && *v.sqlind < 0; }

// The data of the server's reply of at most replySize bytes to one
// information item on the statement; a reply that does not start with that
// item, whole, throws, naming what was asked.
QByteArray statementInfo(isc_stmt_handle handle, char item, short replySize, const char* what)
{
    // One item is asked for, and one cluster for it is expected back.
    const char items[] = {item};
    QByteArray reply(replySize, '\0');
    Status status;
    status.check(ClientLibrary::instance().isc_dsql_sql_info(status.data(), &handle, sizeof items, items,
                                                              replySize, reply.data()));
    InfoReply info(reply);
    // Only the first cluster is read, and it must be the item asked for.
    const auto cluster = info.next();
    if (!cluster || cluster->item != item)
        throw ClientError(QStringLiteral("Unexpected reply to the statement's %1").arg(QLatin1String(what)));
    return cluster->data.toByteArray();
}

// Whether the prepared statement gives rows to fetch.
bool isSelectStatement(isc_stmt_handle handle)
{
    const QByteArray type = statementInfo(handle, isc_info_sql_stmt_type, 16, "type");
    // An empty data part leaves no type to read, so it throws instead of taking a default.
    if (type.isEmpty())
        throw ClientError(QStringLiteral("Unexpected reply to the statement's type"));
    const qint32 kind = InfoReply::integer(type);
    // Only SELECT and SELECT ... FOR UPDATE count; every other kind leaves select_ false, so
    // execute opens no cursor for it.
    return kind == isc_info_sql_stmt_select || kind == isc_info_sql_stmt_select_for_upd;
}

}  // namespace

Statement::Statement(Database& database, Transaction& transaction) : database_(&database), transaction_(transaction)
{
    Status status;
    // The handle is allocated before registering, so a failed allocation throws and leaves nothing
    // in the database's list.
    status.check(ClientLibrary::instance().isc_dsql_allocate_statement(status.data(), database.handle(), &handle_));
    database.statements_.push_back(this);
}

Statement::~Statement()
{
    // The handle is dropped on the server, and the status is not checked, because a destructor
    // must not throw.
    if (handle_) {
        Status status;
        ClientLibrary::instance().isc_dsql_free_statement(status.data(), &handle_, DSQL_drop);
    }
    // The statement is unregistered only while database_ is still set.
    if (database_)
        std::erase(database_->statements_, this);
}

void Statement::prepare(const QByteArray& sql)
{
    const ClientLibrary& api = ClientLibrary::instance();
    const auto dialect = static_cast<unsigned short>(database_->sqlDialect);
    {
        Status status;
        // Length 0: the text ends at its terminating zero.
        status.check(api.isc_dsql_prepare(status.data(), transaction_.handle(), &handle_, 0, sql.constData(),
                                          dialect, output_.get()));
    }
    // The output area is rebuilt when too small. For example, a three-column select reports sqld 3
    // against sqln 1, so an area of 3 entries is made and described again.
    if (output_.needsMore()) {
        output_ = Sqlda(output_.count());
        Status status;
        status.check(api.isc_dsql_describe(status.data(), &handle_, SQLDA_VERSION1, output_.get()));
    }
    // Buffers are assigned after the last describe, so every column points into the final area's
    // storage.
    output_.allocateBuffers();
    {
        Status status;
        status.check(api.isc_dsql_describe_bind(status.data(), &handle_, SQLDA_VERSION1, input_.get()));
    }
    // Same two-pass growth for the parameters as for the columns.
    if (input_.needsMore()) {
        input_ = Sqlda(input_.count());
        Status status;
        status.check(api.isc_dsql_describe_bind(status.data(), &handle_, SQLDA_VERSION1, input_.get()));
    }
    // Stored so that execute knows whether it opened a cursor.
    select_ = isSelectStatement(handle_);
}

QString Statement::columnName(int column) const
{
    const XSQLVAR& v = output_.var(column);
    // The alias is read with the length the server gave, because it need not end with a zero.
    return QString::fromLatin1(v.aliasname, v.aliasname_length);
}

bool Statement::isIntegerColumn(int column) const
{
    const XSQLVAR& v = output_.var(column);
    const int type = baseType(v);
    // A scaled integer holds a fixed-point number, so only scale 0 counts as an integer; scaled
    // columns show as BCD in columnTypeName.
    return (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && v.sqlscale == 0;
}

bool Statement::isTextColumn(int column) const
{
    const int type = baseType(output_.var(column));
    return type == SQL_TEXT || type == SQL_VARYING;
}

QString Statement::columnTypeName(int column) const
{
    const XSQLVAR& v = output_.var(column);
    switch (baseType(v)) {
    case SQL_TEXT:
    case SQL_VARYING:
        return QStringLiteral("String");
    case SQL_SHORT:
        return v.sqlscale == 0 ? QStringLiteral("SmallInt") : QStringLiteral("BCD");
    case SQL_LONG:
        return v.sqlscale == 0 ? QStringLiteral("Integer") : QStringLiteral("BCD");
    case SQL_INT64:
        return v.sqlscale == 0 ? QStringLiteral("LargeInt") : QStringLiteral("BCD");
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QStringLiteral("Float");
    case SQL_TYPE_DATE:
        return QStringLiteral("Date");
    case SQL_TYPE_TIME:
        return QStringLiteral("Time");
    case SQL_TIMESTAMP:
        return QStringLiteral("DateTime");
    case SQL_BLOB:
        return QStringLiteral("Blob");
    default:
        return QStringLiteral("Unknown");
    }
}

Value Statement::columnValue(int column) const
{
    const XSQLVAR& v = output_.var(column);
    if (isNull(v))
        return {};
    switch (baseType(v)) {
    case SQL_TEXT:
        // Fixed-length text keeps its padding: all sqllen bytes are returned.
        return {QByteArray(v.sqldata, v.sqllen), false};
    case SQL_VARYING: {
        ISC_SHORT length = 0;
        // The first two bytes hold the actual length. Out-of-range values are clamped to the
        // described length: -1 or 300 in a 20-byte column reads 20 bytes.
        std::memcpy(&length, v.sqldata, sizeof length);
        if (length < 0 || length > v.sqllen)
            length = v.sqllen;
        return {QByteArray(v.sqldata + sizeof length, length), false};
    }
    case SQL_SHORT: {
        ISC_SHORT n = 0;
        std::memcpy(&n, v.sqldata, sizeof n);
        return {QByteArray::number(n), false};
    }
    case SQL_LONG: {
        ISC_LONG n = 0;
        std::memcpy(&n, v.sqldata, sizeof n);
        return {QByteArray::number(n), false};
    }
    case SQL_INT64: {
        ISC_INT64 n = 0;
        std::memcpy(&n, v.sqldata, sizeof n);
        return {QByteArray::number(qlonglong(n)), false};
    }
    default:
        // Floats, dates, blobs and other types are refused, and the message names the column and
        // its type.
        throw DatabaseError(QStringLiteral("Column %1 of type %2 cannot be read as text")
                                .arg(columnName(column), columnTypeName(column)));
    }
}

void Statement::setParameter(int parameter, const Value& value, bool integer)
{
    const XSQLVAR& described = input_.var(parameter);
    if (integer) {
        // ok starts true for NULL, so a NULL integer skips parsing and is sent as 0 with the NULL
        // indicator set.
        bool ok = value.null;
        // Spaces around the text are trimmed first, so " 42 " parses as 42.
        const qlonglong n = value.null ? 0 : value.bytes.trimmed().toLongLong(&ok);
        if (!ok)
            throw DatabaseError(QStringLiteral("'%1' is not a valid integer value")
                                    .arg(QString::fromLatin1(value.bytes)));
        // Values that fit 32 bits go as SQL_LONG; 3000000000 is above the ISC_LONG maximum and
        // goes as SQL_INT64.
        if (n >= std::numeric_limits<ISC_LONG>::min() && n <= std::numeric_limits<ISC_LONG>::max()) {
            const ISC_LONG small = ISC_LONG(n);
            input_.setValue(parameter, SQL_LONG, 0, QByteArray(reinterpret_cast<const char*>(&small), sizeof small),
                            sizeof small, value.null);
        } else {
            const ISC_INT64 large = n;
            input_.setValue(parameter, SQL_INT64, 0, QByteArray(reinterpret_cast<const char*>(&large), sizeof large),
                            sizeof large, value.null);
        }
        return;
    }
    // The text plus its two-byte length word must fit an ISC_SHORT, so the text can hold at most
    // 32765 bytes.
    if (value.bytes.size() > std::numeric_limits<ISC_SHORT>::max() - 2)
        throw DatabaseError(QStringLiteral("A text parameter of %1 bytes is too long").arg(value.bytes.size()));
    // The parameter keeps the character set the server described for it,
    // so that the bytes are taken as that column's text.
    const int describedType = baseType(described);
    // Other described types get subtype 0.
    const short charset = describedType == SQL_TEXT || describedType == SQL_VARYING ? described.sqlsubtype : 0;
    const ISC_SHORT length = ISC_SHORT(value.bytes.size());
    // The data is the length word in host byte order, followed by the bytes.
    QByteArray data(reinterpret_cast<const char*>(&length), sizeof length);
    data.append(value.bytes);
    // Empty text still declares length 1, so sqllen is never zero; its length word 0 says no bytes
    // follow.
    input_.setValue(parameter, SQL_VARYING, charset, data, length > 0 ? length : 1, value.null);
}

void Statement::execute()
{
    closeCursor();
    Status status;
    status.check(ClientLibrary::instance().isc_dsql_execute(status.data(), transaction_.handle(), &handle_,
                                                             SQLDA_VERSION1,
                                                             input_.count() > 0 ? input_.get() : nullptr));
    // Only a select leaves a cursor for fetch to read and closeCursor to close.
    cursorOpen_ = select_;
}

void Statement::closeCursor()
{
    if (!cursorOpen_)
        return;
    // The flag is cleared before the call, so a failing close is not attempted again.
    cursorOpen_ = false;
    Status status;
    status.check(ClientLibrary::instance().isc_dsql_free_statement(status.data(), &handle_, DSQL_close));
}

bool Statement::fetch()
{
    Status status;
    const ISC_STATUS result =
        ClientLibrary::instance().isc_dsql_fetch(status.data(), &handle_, SQLDA_VERSION1, output_.get());
    // 100 is the fetch's end-of-rows result, not an error, so the status is not checked for it.
    if (result == 100)
        return false;
    status.check();
    return true;
}

int Statement::changedRows() const
{
    const QByteArray reply = statementInfo(handle_, isc_info_sql_records, 128, "record counts");
    InfoReply counts(reply);
    int changed = 0;
    // A count that does not fit stops the sum where it is.
    while (const auto count = counts.next()) {
        // Only update, delete and insert counts are summed, so 2 rows updated and 1 inserted give
        // 3; other counts are skipped.
        if (count->item == isc_info_req_update_count || count->item == isc_info_req_delete_count ||
            count->item == isc_info_req_insert_count)
            changed += InfoReply::integer(count->data);
    }
    return changed;
}

}  // namespace fb
