// Connecting: the attachment's errors as the user sees them, the reuse of
// an existing connection, the dialect, and the end of a transaction when
// its components go.
#include "tests/firebird/fbtest.h"

#include <QProcess>
#include <QtTest>

using namespace fbtest;

namespace {

// A database of the given SQL dialect with nothing in it.
QString createDialectDatabase(int dialect)
{
    const QString path = testenv::newDataFolder(QStringLiteral("dialect")) + QStringLiteral("/d.fdb");
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"),
                                           QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                                           testenv::serverPassword()});
    if (!isql.waitForStarted())
        throw std::runtime_error("isql-fb cannot be started");
    isql.write(QStringLiteral("set sql dialect %1;\ncreate database '%2';\ncommit;\n")
                   .arg(dialect)
                   .arg(testenv::location(path))
                   .toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    if (isql.exitCode() != 0)
        throw std::runtime_error(isql.readAllStandardError().toStdString());
    return path;
}

}  // namespace

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void failedConnectionGivesTheLibraryMessage_data();
    void failedConnectionGivesTheLibraryMessage();
    void failedConnectionIsTriedAgainByTheNextOpen();
    void openConnectsAndStartsTheTransaction();
    void openUsesTheExistingConnection();
    void dialectIsLoweredToTheDatabases_data();
    void dialectIsLoweredToTheDatabases();
    void unknownTransactionWordIsRefused();
    void paramsOfTheAttachment_data();
    void paramsOfTheAttachment();
    void activeTransactionIsCommittedWhenTheComponentsGo_data();
    void activeTransactionIsCommittedWhenTheComponentsGo();
};

void TestConnection::failedConnectionGivesTheLibraryMessage_data()
{
    QTest::addColumn<bool>("databaseExists");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expectedMessage");  // %1: the database's path
    QTest::addColumn<long>("expectedCode");

    QTest::newRow("wrong password")
        << true << QStringLiteral("Wrong-Secret-7")
        << QStringLiteral("Your user name and password are not defined. Ask your database administrator to set up a "
                          "Firebird login.")
        << long(isc_login);
    QTest::newRow("no database file")
        << false << testenv::serverPassword()
        << QStringLiteral("I/O error during \"open\" operation for file \"%1\"\nError while trying to open file\n"
                          "No such file or directory")
        << long(isc_io_error);
}

void TestConnection::failedConnectionGivesTheLibraryMessage()
{
    REQUIRE_SERVER();
    QFETCH(bool, databaseExists);
    QFETCH(QString, password);
    QFETCH(QString, expectedMessage);
    QFETCH(long, expectedCode);

    const QString path = databaseExists ? newSuiteDatabase(QStringLiteral("login"))
                                        : testenv::newDataFolder(QStringLiteral("nofile")) + QStringLiteral("/none.fdb");
    Connection connection(path);
    connection.database.params = loginParams(password);
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    try {
        station.query.open();
        QFAIL("the open succeeded");
    } catch (const fb::InterBaseError& error) {
        const QString message = QString::fromUtf8(error.what());
        QCOMPARE(message, expectedMessage.contains(QLatin1String("%1")) ? expectedMessage.arg(path) : expectedMessage);
        QCOMPARE(QString::fromLatin1(error.kind()), QStringLiteral("EIBInterBaseError"));
        QVERIFY(error.hasCode(expectedCode));
        QVERIFY(!message.contains(QLatin1String("SQL error code")));
        QVERIFY(!message.contains(password));
    }
    QVERIFY(!connection.database.connected());
    QVERIFY(!connection.transaction.inTransaction());
    QVERIFY(!station.query.active());
}

void TestConnection::failedConnectionIsTriedAgainByTheNextOpen()
{
    REQUIRE_SERVER();
    Connection connection(newSuiteDatabase(QStringLiteral("retry")));
    connection.database.params = loginParams(QStringLiteral("Wrong-Secret-7"));
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    QVERIFY_THROWS_EXCEPTION(fb::InterBaseError, station.query.open());
    connection.database.params = loginParams();
    station.query.open();
    QVERIFY(connection.database.connected());
    QVERIFY(station.query.active());
}

void TestConnection::openConnectsAndStartsTheTransaction()
{
    REQUIRE_SERVER();
    Connection connection(newSuiteDatabase(QStringLiteral("connects")));
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    station.query.open();
    QVERIFY(connection.database.connected());
    QVERIFY(connection.transaction.inTransaction());
}

void TestConnection::openUsesTheExistingConnection()
{
    REQUIRE_SERVER();
    Connection connection(newSuiteDatabase(QStringLiteral("reuse")));
    connection.database.open();
    connection.transaction.start();
    const isc_db_handle database = *connection.database.handle();
    const isc_tr_handle transaction = *connection.transaction.handle();
    // Parameters that could not connect show that no new attachment is made.
    connection.database.params = loginParams(QStringLiteral("Wrong-Secret-7"));
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    for (int round = 0; round < 2; ++round) {
        station.query.open();
        station.query.close();
    }
    QCOMPARE(*connection.database.handle(), database);
    QCOMPARE(*connection.transaction.handle(), transaction);
}

void TestConnection::dialectIsLoweredToTheDatabases_data()
{
    QTest::addColumn<int>("databaseDialect");
    QTest::newRow("dialect 1 database") << 1;
    QTest::newRow("dialect 3 database") << 3;
}

void TestConnection::dialectIsLoweredToTheDatabases()
{
    REQUIRE_SERVER();
    QFETCH(int, databaseDialect);
    Connection connection(createDialectDatabase(databaseDialect));
    connection.database.open();
    QCOMPARE(connection.database.sqlDialect, databaseDialect);

    // Double quotes make a string in dialect 1 and a name in dialect 3, so
    // the statement shows the dialect it was prepared in.
    fb::Query query(QStringLiteral("QDialect"), connection.database, connection.transaction);
    query.sql = {QStringLiteral("select \"abc\" as X from RDB$DATABASE")};
    addField(query, QStringLiteral("X"), fb::FieldKind::String, 3);
    if (databaseDialect == 1) {
        query.open();
        QCOMPARE(query.fieldByName(QStringLiteral("X")).asBytes(), QByteArray("abc"));
    } else {
        QVERIFY_THROWS_EXCEPTION(fb::InterBaseError, query.open());
    }
}

void TestConnection::unknownTransactionWordIsRefused()
{
    REQUIRE_SERVER();
    Connection connection(newSuiteDatabase(QStringLiteral("tpb")));
    connection.transaction.params = QStringList{QStringLiteral("read_comitted"), QStringLiteral("nowait")};
    connection.database.open();
    try {
        connection.transaction.start();
        QFAIL("the transaction started");
    } catch (const fb::ClientError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("TPB Constant (isc_tpb_read_comitted) is unknown"));
    }
    QVERIFY(!connection.transaction.inTransaction());
}

void TestConnection::paramsOfTheAttachment_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expectedMessage");  // empty: the database opens

    const QString longPassword(256, QLatin1Char('p'));
    QTest::newRow("blank lines, names in any case")
        << QStringList{QStringLiteral(" "), QStringLiteral("User_Name=SYSDBA"), QString(),
                       QStringLiteral(" PASSWORD =") + testenv::serverPassword()}
        << QString();
    QTest::newRow("unknown name") << (loginParams() << QStringLiteral("no_such_name=1"))
                                  << QStringLiteral("DPB Constant (isc_dpb_no_such_name) is unknown");
    QTest::newRow("value over 255 bytes")
        << QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + longPassword}
        << QStringLiteral("DPB value of isc_dpb_password is longer than 255 bytes");
}

void TestConnection::paramsOfTheAttachment()
{
    REQUIRE_SERVER();
    QFETCH(QStringList, params);
    QFETCH(QString, expectedMessage);
    Connection connection(newSuiteDatabase(QStringLiteral("dpb")));
    connection.database.params = params;
    if (expectedMessage.isEmpty()) {
        connection.database.open();
        QVERIFY(connection.database.connected());
        return;
    }
    try {
        connection.database.open();
        QFAIL("the database opened");
    } catch (const fb::ClientError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), expectedMessage);
    }
    QVERIFY(!connection.database.connected());
}

void TestConnection::activeTransactionIsCommittedWhenTheComponentsGo_data()
{
    QTest::addColumn<bool>("databaseFirst");
    QTest::newRow("transaction goes first") << false;
    QTest::newRow("database goes first") << true;
}

void TestConnection::activeTransactionIsCommittedWhenTheComponentsGo()
{
    REQUIRE_SERVER();
    QFETCH(bool, databaseFirst);
    const QString path = newSuiteDatabase(QStringLiteral("endofrun"));
    testenv::runSql(path, QStringLiteral("insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC, NOCHAT) "
                                         "values (1, 'PC1', 'N');"));
    auto database = std::make_unique<fb::Database>();
    database->databaseName = testenv::location(path);
    database->params = loginParams();
    auto transaction = std::make_unique<fb::Transaction>(*database);
    transaction->params = chatTransactionParams();
    // The query, and the statement it keeps prepared, outlive both.
    fb::UpdateSql update;
    update.modifySql = {QStringLiteral("update CONFESTACAOTARVINO set NOCHAT = :NOCHAT "
                                       "where CODCONFESTACAOTARVINO = :OLD_CODCONFESTACAOTARVINO")};
    fb::Query query(QStringLiteral("QConfEstacao"), *database, *transaction);
    query.sql = {QStringLiteral("select CODCONFESTACAOTARVINO, NOCHAT from CONFESTACAOTARVINO")};
    addField(query, QStringLiteral("CODCONFESTACAOTARVINO"), fb::FieldKind::Integer);
    addField(query, QStringLiteral("NOCHAT"), fb::FieldKind::FixedString, 1);
    query.cachedUpdates = true;
    query.updateObject = &update;
    query.open();
    query.edit();
    query.fieldByName(QStringLiteral("NOCHAT")).setAsString(QStringLiteral("S"));
    query.post();
    query.applyUpdates();
    QVERIFY(transaction->inTransaction());
    if (databaseFirst) {
        database.reset();
        transaction.reset();
    } else {
        transaction.reset();
        database.reset();
    }
    QCOMPARE(committedValue(path, QStringLiteral("NOCHAT"), 1), QStringLiteral("S"));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
