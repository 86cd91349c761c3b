#pragma once
// What the data-access tests share: a connection to a test database as the
// chat makes it, and the station rows the tests read.
#include "firebird/database.h"
#include "firebird/errors.h"
#include "firebird/query.h"
#include "firebird/transaction.h"
#include "firebird/updatesql.h"
#include "tests/support/testenv.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace fbtest {

inline QStringList loginParams(const QString& password = testenv::serverPassword())
{
    return {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password};
}

inline QStringList chatTransactionParams()
{
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
}

// A Database and its Transaction as the chat sets them up, not connected.
struct Connection {
    explicit Connection(const QString& databasePath)
    {
        database.databaseName = testenv::location(databasePath);
        database.params = loginParams();
        database.defaultTransaction = &transaction;
        transaction.params = chatTransactionParams();
    }
    fb::Database database;
    fb::Transaction transaction{database};
};

inline QString newSuiteDatabase(const QString& stem)
{
    return testenv::createDatabase(stem, {testenv::fixture(QStringLiteral("suite.sql"))});
}

inline void addField(fb::Query& query, const QString& name, fb::FieldKind kind, int size = 0)
{
    fb::FieldDef def;
    def.name = name;
    def.kind = kind;
    def.size = size;
    query.addField(def);
}

// A station query over the key, NOMEPC, NOCHAT and CODFILIAL, in key order,
// written back through a modify statement in the chat's form.
struct StationQuery {
    StationQuery(const QString& name, Connection& connection) : query(name, connection.database, connection.transaction)
    {
        query.sql = {QStringLiteral("select CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, NOCHAT"),
                     QStringLiteral("from CONFESTACAOTARVINO order by CODCONFESTACAOTARVINO")};
        addField(query, QStringLiteral("CODCONFESTACAOTARVINO"), fb::FieldKind::Integer);
        addField(query, QStringLiteral("CODFILIAL"), fb::FieldKind::Integer);
        addField(query, QStringLiteral("NOMEPC"), fb::FieldKind::String, 30);
        addField(query, QStringLiteral("NOCHAT"), fb::FieldKind::FixedString, 1);
        query.cachedUpdates = true;
        query.updateObject = &update;
        update.modifySql = {QStringLiteral("update CONFESTACAOTARVINO"), QStringLiteral("set"),
                            QStringLiteral("  CODCONFESTACAOTARVINO = :CODCONFESTACAOTARVINO,"),
                            QStringLiteral("  CODFILIAL = :CODFILIAL,"), QStringLiteral("  NOMEPC = :NOMEPC,"),
                            QStringLiteral("  NOCHAT = :NOCHAT"), QStringLiteral("where"),
                            QStringLiteral("  CODCONFESTACAOTARVINO = :OLD_CODCONFESTACAOTARVINO")};
        update.refreshSql = {QStringLiteral("select CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, NOCHAT"),
                             QStringLiteral("from CONFESTACAOTARVINO"),
                             QStringLiteral("where CODCONFESTACAOTARVINO = :CODCONFESTACAOTARVINO")};
        query.afterPost = [](fb::Query& dataSet) { dataSet.applyUpdates(); };
    }
    fb::UpdateSql update;
    fb::Query query;
};

// The value of one column of one station row as committed, read by isql.
inline QString committedValue(const QString& databasePath, const QString& column, int key)
{
    const QString out = testenv::runSql(
        databasePath, QStringLiteral("set list on;\nselect '[' || coalesce(cast(%1 as varchar(200)), '<null>') || ']' as V "
                                     "from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = %2;")
                          .arg(column)
                          .arg(key));
    const qsizetype open = out.indexOf(QLatin1Char('['));
    const qsizetype close = out.lastIndexOf(QLatin1Char(']'));
    return open < 0 || close < open ? QStringLiteral("<no row>") : out.mid(open + 1, close - open - 1);
}

}  // namespace fbtest
