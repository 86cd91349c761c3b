#pragma once
#include <ibase.h>

#include <QStringList>

namespace fb {

class Database;

class Transaction {
public:
    explicit Transaction(Database& database);
    // An active transaction is committed (the component's default action),
    // or rolled back when the commit fails.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // "read_committed", "rec_version", "nowait", ... as parameter words.
    QStringList params;

    // Throws ClientError when already in a transaction or when the database
    // is not connected.
    void start();
    void commit();
    void commitRetaining();
    void rollback();
    bool inTransaction() const { return handle_ != 0; }
    isc_tr_handle* handle() { return &handle_; }

private:
    friend class Database;
    void endOnDestruction() noexcept;
    // Reset when the database goes first.
    Database* database_;
    isc_tr_handle handle_ = 0;
};

}  // namespace fb
