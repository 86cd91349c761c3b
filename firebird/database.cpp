/*
 * Keeps one attachment to a database open through the client library, along with the transactions
 * and statements it tracks. open attaches with the parameter block, then reads the database's SQL
 * dialect and may lower sqlDialect to it; close commits each open transaction before detaching.
 * dropLostConnection rolls back and detaches while ignoring errors, so the attachment can be
 * opened again. Close, drop and destruction clear the statements' handles, since those are freed
 * with the attachment.
 */
#include "firebird/database.h"

#include "firebird/client.h"
#include "firebird/dpb.h"
#include "firebird/errors.h"
#include "firebird/inforeply.h"
#include "firebird/statement.h"
#include "firebird/status.h"
#include "firebird/transaction.h"

#include <cstring>

namespace fb {

namespace {

// isc_info_db_sql_dialect of an attachment; 0 when the reply does not hold it.
int databaseDialect(const ClientLibrary& api, isc_db_handle* handle)
{
    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char reply[32];
    // Zero-filled, so bytes the server leaves unwritten read as zeros.
    std::memset(reply, 0, sizeof reply);
    Status status;
    // A failing status throws, and open then detaches.
    status.check(api.isc_database_info(status.data(), handle, sizeof items, items, sizeof reply, reply));
    InfoReply info(QByteArrayView(reply, sizeof reply));
    const auto dialect = info.next();
    if (!dialect || dialect->item != isc_info_db_sql_dialect)
        return 0;
    return InfoReply::integer(dialect->data);
}

}  // namespace

// Loading the library here means a missing client library throws when the component is made.
Database::Database() { ClientLibrary::instance(); }

Database::~Database()
{
    for (Transaction* transaction : transactions_) {
        // Each transaction is told to end itself and is unlinked from this database before the
        // detach.
        transaction->endOnDestruction();
        transaction->database_ = nullptr;
    }
    transactions_.clear();
    for (Statement* statement : statements_) {
        statement->handle_ = 0;  // freed with the attachment
        statement->database_ = nullptr;
    }
    statements_.clear();
    if (handle_) {
        Status status;
        // Detach errors are ignored here.
        ClientLibrary::instance().isc_detach_database(status.data(), &handle_);
    }
}

void Database::forgetStatements() noexcept
{
    // Only the handles are cleared; the statements stay in the list.
    for (Statement* statement : statements_)
        statement->handle_ = 0;
}

void Database::open()
{
    if (handle_)
        return;
    const ClientLibrary& api = ClientLibrary::instance();
    const QByteArray dpb = databaseParameterBlock(params);
    // File names travel in the system's own encoding, as the client library
    // and the server expect them: the ANSI code page on Windows, UTF-8 here.
    const QByteArray name = databaseName.toLocal8Bit();
    Status status;
    api.isc_attach_database(status.data(), short(name.size()), name.constData(), &handle_, short(dpb.size()),
                            dpb.constData());
    status.checkReleasing(handle_);
    int dialect = 0;
    // If the dialect cannot be read, the new attachment is released and the error passed on, so a
    // failed open leaves no handle.
    try {
        dialect = databaseDialect(api, &handle_);
    } catch (...) {
        Status detachStatus;
        api.isc_detach_database(detachStatus.data(), &handle_);
        handle_ = 0;
        throw;
    }
    // sqlDialect is only lowered: with sqlDialect 3 and a dialect 1 database it becomes 1, and a
    // reply of 0 keeps it.
    if (dialect > 0 && dialect < sqlDialect)
        sqlDialect = dialect;
}

// True when the error carries any of these network or shutdown codes; any other error does not
// count as a lost connection.
bool Database::connectionLost(const InterBaseError& error)
{
    for (const long code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                            isc_conn_lost, isc_shutdown, isc_att_shutdown})
        if (error.hasCode(code))
            return true;
    return false;
}

// Rollback and detach errors are ignored and every handle is cleared, so open can attach again
// afterwards.
void Database::dropLostConnection() noexcept
{
    const ClientLibrary& api = ClientLibrary::instance();
    for (Transaction* transaction : transactions_) {
        if (transaction->handle_) {
            Status status;
            api.isc_rollback_transaction(status.data(), &transaction->handle_);
            transaction->handle_ = 0;
        }
    }
    forgetStatements();
    if (handle_) {
        Status status;
        api.isc_detach_database(status.data(), &handle_);
        handle_ = 0;
    }
}

void Database::close()
{
    if (!handle_)
        return;
    for (Transaction* transaction : transactions_) {
        // A failing commit throws and leaves the attachment open.
        if (transaction->inTransaction())
            transaction->commit();
    }
    Status status;
    // A failing detach throws before handle_ is cleared.
    status.check(ClientLibrary::instance().isc_detach_database(status.data(), &handle_));
    handle_ = 0;
    forgetStatements();
}

}  // namespace fb
