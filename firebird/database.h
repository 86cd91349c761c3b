#pragma once
#include <ibase.h>

#include <QString>
#include <QStringList>
#include <vector>

namespace fb {

class Statement;
class Transaction;

// The connection component. Making one loads the client library.
class Database {
public:
    Database();
    ~Database();  // detaches when connected
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString databaseName = QString();
    // "name=value" lines; user_name and password become the attachment's
    // user name and password. Never logged or shown.
    QStringList params;
    bool loginPrompt = false;
    // The client's dialect: 3, lowered on connecting to the database's own
    // dialect when that is lower.
    int sqlDialect = 3;
    Transaction* defaultTransaction = nullptr;

    // Attaches and reads the database's dialect; nothing when connected.
    void open();
    // Commits the active transactions on this database, then detaches.
    void close();
    bool connected() const { return handle_ != 0; }

    // Whether the error says the attachment is gone (the server stopped or
    // the network failed). Such an attachment can never be used again.
    static bool connectionLost(const class InterBaseError& error);
    // Lets go of a lost attachment and of its transactions, so that the next
    // open connects anew; the server is not asked for anything.
    void dropLostConnection() noexcept;
    isc_db_handle* handle() { return &handle_; }

private:
    friend class Statement;
    friend class Transaction;
    // The statements prepared on the attachment go with it.
    void forgetStatements() noexcept;
    isc_db_handle handle_ = 0;
    // The transactions made on this database, which it ends before it
    // detaches.
    std::vector<Transaction*> transactions_;
    // The statements allocated on this database, whose handles the detach
    // frees along with the attachment.
    std::vector<Statement*> statements_;
};

}  // namespace fb
