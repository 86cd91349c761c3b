/*
 * Manages one transaction handle on a database. The constructor registers it with the database.
 * start builds the parameter block and starts the transaction on that one attachment. commit and
 * rollback end it and clear the handle, while commitRetaining keeps it. The destructor ends any
 * active transaction before unregistering.
 */
#include "firebird/transaction.h"

#include "firebird/client.h"
#include "firebird/database.h"
#include "firebird/errors.h"
#include "firebird/status.h"
#include "firebird/tpb.h"


namespace fb {

namespace {

// One entry of the transaction existence block that isc_start_multiple
// takes, as the client library lays it out.
struct TransactionExistenceBlock {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

// Thrown by commit, commitRetaining and rollback when no handle is set.
ClientError notActive() { return ClientError(QStringLiteral("Transaction is not active")); }

}  // namespace

Transaction::Transaction(Database& database) : database_(&database)
{
    database.transactions_.push_back(this);
}

Transaction::~Transaction()
{
    endOnDestruction();
    if (database_)
        std::erase(database_->transactions_, this);
}

void Transaction::endOnDestruction() noexcept
{
    if (!handle_)
        return;
    const ClientLibrary& api = ClientLibrary::instance();
    Status commitStatus;
    api.isc_commit_transaction(commitStatus.data(), &handle_);
    // A failed commit falls back to a rollback; neither error escapes, since this is noexcept.
    if (commitStatus.failed()) {
        Status rollbackStatus;
        api.isc_rollback_transaction(rollbackStatus.data(), &handle_);
    }
    // Cleared whatever the outcome, so the handle is never used again.
    handle_ = 0;
}

void Transaction::start()
{
    if (handle_)
        throw ClientError(QStringLiteral("Transaction is already active"));
    if (!database_ || !database_->connected())
        throw ClientError(QStringLiteral("Cannot perform operation -- DB is not open"));
    const QByteArray tpb = transactionParameterBlock(params);
    // An empty block is passed as a null pointer with length 0.
    TransactionExistenceBlock teb{database_->handle(), int(tpb.size()), tpb.isEmpty() ? nullptr : tpb.constData()};
    Status status;
    // One database entry; checkReleasing clears handle_ on failure, so inTransaction stays false.
    ClientLibrary::instance().isc_start_multiple(status.data(), &handle_, 1, &teb);
    status.checkReleasing(handle_);
}

void Transaction::commit()
{
    if (!handle_)
        throw notActive();
    Status status;
    status.check(ClientLibrary::instance().isc_commit_transaction(status.data(), &handle_));
    // Reached only after a successful commit; a failed commit throws and leaves the transaction
    // active.
    handle_ = 0;
}

void Transaction::commitRetaining()
{
    if (!handle_)
        throw notActive();
    Status status;
    // The handle stays set: the work is committed and the same transaction goes on.
    status.check(ClientLibrary::instance().isc_commit_retaining(status.data(), &handle_));
}

void Transaction::rollback()
{
    if (!handle_)
        throw notActive();
    Status status;
    status.check(ClientLibrary::instance().isc_rollback_transaction(status.data(), &handle_));
    handle_ = 0;
}

}  // namespace fb
