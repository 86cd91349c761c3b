#pragma once
// A suite database of its own on the test server, a settings file that
// points the chat at it, and SQL helpers for the station rows.
#include "tests/support/boxwatcher.h"
#include "tests/support/testenv.h"
#include "firebird/database.h"
#include "firebird/query.h"
#include "firebird/transaction.h"
#include "platform/application.h"

#include <QByteArray>
#include <QString>
#include <QTest>
#include <memory>

namespace chat {
class TFChat;
}

namespace chattest {

// The machine's host name, as the chat finds its own row by it.
QByteArray hostName();

// One station row: NOMEPC is NULL for a null nomePc (QString()), and ''
// for an empty one.
QString stationRow(int code, const QString& nomePc, const QString& noChat);
// A logged-in user on a station, listed by SPMAQLOGADAS in order; USUARIO
// is NULL for a null user.
QString loggedUser(int code, const QString& user, int order);

class SuiteDatabase {
public:
    // Creates the database and runs sql in it.
    explicit SuiteDatabase(const QString& sql = {});
    QString path() const { return path_; }
    QString folder() const { return folder_; }
    QString run(const QString& sql) const { return testenv::runSql(path_, sql); }
    // One value of a query (first row, first column), trimmed.
    QString value(const QString& select) const;

    // C:\TARVINO.Ini in root, as the suite writes it for this database:
    // server type "L", the password shifted.
    void writeSettings(const testenv::WindowsRoot& root, const QString& password = testenv::serverPassword()) const;

private:
    QString folder_;
    QString path_;
};

// The suite's own connection holding station rows as an uncommitted change
// of them would (fetched WITH LOCK), so that a write of them fails, until
// released.
class RowsHeldBySuite {
public:
    // where: the condition on CONFESTACAOTARVINO, empty for every row.
    RowsHeldBySuite(const SuiteDatabase& db, const QString& where = {});
    void release();

private:
    fb::Database database_;
    fb::Transaction transaction_{database_};
    fb::Query query_{QStringLiteral("Suite"), database_, transaction_};
};

// A chat window made on a database: its settings written to a WINDOWS_ROOT
// of its own, its message boxes closed and kept, its refresh timer stopped
// so that the test drives the ticks, and its listener on a port the system
// picks.
class ChatOn {
public:
    explicit ChatOn(const SuiteDatabase& db);
    ~ChatOn();
    chat::TFChat& window() { return *window_; }
    testenv::BoxWatcher& boxes() { return boxes_; }

private:
    testenv::WindowsRoot root_;
    testenv::BoxWatcher boxes_;
    std::unique_ptr<chat::TFChat> window_;
};

}  // namespace chattest

// main() of a chat test that makes its windows itself: offscreen, on the
// program's application object with the chat's title, as the chat runs.
// The test includes chat/UChat.h for the title.
#define CHATTEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv)                                                            \
    {                                                                                          \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        platform::Application app(argc, argv);                                                 \
        platform::Application::setTitle(QString::fromLatin1(chat::TFChat::ApplicationTitle)); \
        TestObject test;                                                                       \
        return QTest::qExec(&test, argc, argv);                                                \
    }
