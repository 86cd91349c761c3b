// A query's rows as the fields give them: text as stored, CHAR padded,
// NULLs, integers; the binding of fields by name; a closed dataset.
#include "platform/text.h"
#include "tests/firebird/fbtest.h"

#include <QtTest>
#include <algorithm>
#include <functional>

using namespace fbtest;

using Operation = std::function<void(fb::Query&)>;
Q_DECLARE_METATYPE(Operation)

class TestQuery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fieldsGiveTheStoredValues_data();
    void fieldsGiveTheStoredValues();
    void charColumnsArePaddedToTheirSize();
    void rowsComeInTheStatementsOrder();
    void procedureListOfTheChat();
    void statementWithoutRowsRunsAndOpensEmpty();
    void reopeningSeesWhatOthersCommitted();
    void reopeningRunsTheProcedureAsItStands();
    void missingColumnFailsTheOpen();
    void columnOfAnotherKindFailsTheOpen();
    void closedDatasetRefusesTheOperation_data();
    void closedDatasetRefusesTheOperation();

private:
    QString path_;
};

void TestQuery::initTestCase()
{
    if (!testenv::serverAvailable())
        return;
    path_ = newSuiteDatabase(QStringLiteral("query"));
    testenv::runSql(
        path_,
        QStringLiteral(
            "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, IP, ONLINE, NOCHAT) "
            "values (1, 10, 'ALPHA', '10.0.0.1', 'S', 'S');\n"
            "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, IP, ONLINE, NOCHAT) "
            "values (2, -7, 'beta  ', NULL, '', 'N');\n"
            "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, IP, ONLINE, NOCHAT) "
            "values (3, NULL, NULL, '', NULL, NULL);\n"
            "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC, NOCHAT) "
            "values (4, cast(x'53E9' as varchar(30) character set win1252), 'S');\n"
            "insert into USUARIOSLOGADOS (CODCONFESTACAOTARVINO, USUARIO, ORDEM) values (4, 'ana', 1);\n"
            "insert into USUARIOSLOGADOS (CODCONFESTACAOTARVINO, USUARIO, ORDEM) values (2, 'bruno', 2);\n"
            "insert into USUARIOSLOGADOS (CODCONFESTACAOTARVINO, USUARIO, ORDEM) values (1, 'carla', 3);\n"));
}

void TestQuery::fieldsGiveTheStoredValues_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("integer");

    QTest::newRow("integer") << 1 << "CODFILIAL" << false << QByteArray("10") << 10;
    QTest::newRow("negative integer") << 2 << "CODFILIAL" << false << QByteArray("-7") << -7;
    QTest::newRow("NULL integer") << 3 << "CODFILIAL" << true << QByteArray() << 0;
    QTest::newRow("varchar") << 1 << "NOMEPC" << false << QByteArray("ALPHA") << 0;
    QTest::newRow("varchar keeps its trailing blanks") << 2 << "NOMEPC" << false << QByteArray("beta  ") << 0;
    QTest::newRow("NULL varchar") << 3 << "NOMEPC" << true << QByteArray() << 0;
    QTest::newRow("empty varchar is not NULL") << 3 << "IP" << false << QByteArray() << 0;
    QTest::newRow("8-bit text as stored") << 4 << "NOMEPC" << false << QByteArray("S\xE9") << 0;
    QTest::newRow("char") << 1 << "ONLINE" << false << QByteArray("S") << 0;
    QTest::newRow("empty char padded to its size") << 2 << "ONLINE" << false << QByteArray(" ") << 0;
    QTest::newRow("NULL char") << 3 << "ONLINE" << true << QByteArray() << 0;
}

void TestQuery::fieldsGiveTheStoredValues()
{
    REQUIRE_SERVER();
    QFETCH(int, key);
    QFETCH(QString, field);
    QFETCH(bool, null);
    QFETCH(QByteArray, bytes);
    QFETCH(int, integer);

    Connection connection(path_);
    fb::Query query(QStringLiteral("QConfEstacao"), connection.database, connection.transaction);
    query.sql = {QStringLiteral("select * from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = %1").arg(key)};
    addField(query, QStringLiteral("CODFILIAL"), fb::FieldKind::Integer);
    addField(query, QStringLiteral("NOMEPC"), fb::FieldKind::String, 30);
    addField(query, QStringLiteral("IP"), fb::FieldKind::String, 40);
    addField(query, QStringLiteral("ONLINE"), fb::FieldKind::FixedString, 1);
    query.open();
    QCOMPARE(query.recordCount(), 1);
    const fb::Field& f = query.fieldByName(field);
    QCOMPARE(f.isNull(), null);
    QCOMPARE(f.asBytes(), bytes);
    QCOMPARE(f.asString(), platform::fromCp1252(bytes));
    if (f.def().kind == fb::FieldKind::Integer)
        QCOMPARE(f.asInteger(), integer);
    // A bound control reads the same value by the field's position.
    const auto& defs = query.fieldDefs();
    const int index = int(std::find_if(defs.begin(), defs.end(), [&](const fb::FieldDef& d) { return d.name == field; }) -
                          defs.begin());
    bool isNull = !null;
    QCOMPARE(query.valueAt(0, index, &isNull), bytes);
    QCOMPARE(isNull, null);
}

void TestQuery::charColumnsArePaddedToTheirSize()
{
    REQUIRE_SERVER();
    Connection connection(path_);
    fb::Query query(QStringLiteral("QPadding"), connection.database, connection.transaction);
    query.sql = {QStringLiteral("select cast('ab' as char(5)) as FIXED, cast('ab' as varchar(5)) as VARTEXT "
                                "from RDB$DATABASE")};
    addField(query, QStringLiteral("FIXED"), fb::FieldKind::FixedString, 5);
    addField(query, QStringLiteral("VARTEXT"), fb::FieldKind::String, 5);
    query.open();
    QCOMPARE(query.fieldByName(QStringLiteral("FIXED")).asBytes(), QByteArray("ab   "));
    QCOMPARE(query.fieldByName(QStringLiteral("VARTEXT")).asBytes(), QByteArray("ab"));
}

void TestQuery::rowsComeInTheStatementsOrder()
{
    REQUIRE_SERVER();
    Connection connection(path_);
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    fb::Query& query = station.query;
    int changes = 0;
    query.dataChanged = [&] { ++changes; };
    query.open();
    QCOMPARE(changes, 1);
    QCOMPARE(query.recordCount(), 4);
    QCOMPARE(query.recNo(), 0);
    QVERIFY(!query.eof());
    QList<int> keys;
    for (query.first(); !query.eof(); query.next())
        keys << query.fieldByName(QStringLiteral("CODCONFESTACAOTARVINO")).asInteger();
    QCOMPARE(keys, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(query.recNo(), 3);
    query.moveTo(1);
    QCOMPARE(query.fieldByName(QStringLiteral("NOMEPC")).asBytes(), QByteArray("beta  "));
    query.close();
    QVERIFY(!query.active());
    QCOMPARE(query.recNo(), -1);
}

void TestQuery::procedureListOfTheChat()
{
    REQUIRE_SERVER();
    Connection connection(path_);
    fb::Query query(QStringLiteral("QUsuariosLogados"), connection.database, connection.transaction);
    query.sql = {QStringLiteral("SELECT * FROM SPMAQLOGADAS"), QStringLiteral("WHERE NOCHAT='S'")};
    addField(query, QStringLiteral("USUARIO"), fb::FieldKind::String, 10);
    addField(query, QStringLiteral("NOMEPC"), fb::FieldKind::String, 30);
    addField(query, QStringLiteral("IP"), fb::FieldKind::String, 40);
    addField(query, QStringLiteral("NOCHAT"), fb::FieldKind::FixedString, 1);
    query.open();
    QCOMPARE(query.recordCount(), 2);
    QCOMPARE(query.valueAt(0, 0), QByteArray("ana"));
    QCOMPARE(query.valueAt(0, 1), QByteArray("S\xE9"));
    QCOMPARE(query.valueAt(1, 0), QByteArray("carla"));
    QCOMPARE(query.valueAt(1, 3), QByteArray("S"));
}

void TestQuery::statementWithoutRowsRunsAndOpensEmpty()
{
    REQUIRE_SERVER();
    Connection connection(path_);
    fb::Query query(QStringLiteral("QUpdate"), connection.database, connection.transaction);
    query.sql = {QStringLiteral("update CONFESTACAOTARVINO set SO = 'Busy' where CODCONFESTACAOTARVINO = 1")};
    query.open();
    QVERIFY(query.active());
    QVERIFY(query.isEmpty());
    QCOMPARE(query.recNo(), -1);
    connection.transaction.rollback();
}

namespace {

// The statements the server holds prepared for one attachment whose text
// starts with the list's, as a second attachment sees them.
QList<int> listStatementsOf(const QString& path, int attachment)
{
    Connection monitor(path);
    fb::Query query(QStringLiteral("QMonitor"), monitor.database, monitor.transaction);
    query.sql = {QStringLiteral("select MON$STATEMENT_ID from MON$STATEMENTS where MON$ATTACHMENT_ID = %1 "
                                "and MON$SQL_TEXT starting with 'SELECT * FROM SPMAQLOGADAS' "
                                "order by MON$STATEMENT_ID")
                     .arg(attachment)};
    addField(query, QStringLiteral("MON$STATEMENT_ID"), fb::FieldKind::Integer);
    query.open();
    QList<int> ids;
    for (query.first(); !query.eof(); query.next())
        ids << query.fieldByName(QStringLiteral("MON$STATEMENT_ID")).asInteger();
    return ids;
}

}  // namespace

// A list opened again and again sees what others committed meanwhile, also
// with another text or on another attachment, and never holds more than its
// one statement on the server.
void TestQuery::reopeningSeesWhatOthersCommitted()
{
    REQUIRE_SERVER();
    const QString path = newSuiteDatabase(QStringLiteral("query-kept"));
    const QString station = QStringLiteral(
        "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC, NOCHAT) values (%1, '%2', 'S');\n"
        "insert into USUARIOSLOGADOS (CODCONFESTACAOTARVINO, USUARIO, ORDEM) values (%1, 'u%1', %1);\n");
    testenv::runSql(path, station.arg(1).arg(QStringLiteral("ALPHA")));

    Connection connection(path);
    fb::Query attachment(QStringLiteral("QAttachment"), connection.database, connection.transaction);
    attachment.sql = {QStringLiteral("select CURRENT_CONNECTION as ID from RDB$DATABASE")};
    addField(attachment, QStringLiteral("ID"), fb::FieldKind::Integer);
    fb::Query list(QStringLiteral("QUsuariosLogados"), connection.database, connection.transaction);
    list.sql = {QStringLiteral("SELECT * FROM SPMAQLOGADAS"), QStringLiteral("WHERE NOCHAT='S'")};
    addField(list, QStringLiteral("NOMEPC"), fb::FieldKind::String, 30);
    const auto stations = [&list] {
        QByteArrayList names;
        for (list.first(); !list.eof(); list.next())
            names << list.fieldByName(QStringLiteral("NOMEPC")).asBytes();
        return names;
    };

    list.open();
    attachment.open();
    const int first = attachment.fieldByName(QStringLiteral("ID")).asInteger();
    QCOMPARE(listStatementsOf(path, first).size(), 1);
    for (int round = 2; round <= 4; ++round) {
        testenv::runSql(path, station.arg(round).arg(QStringLiteral("S%1").arg(round)));
        list.close();
        list.open();
        QCOMPARE(list.recordCount(), round);
        QCOMPARE(listStatementsOf(path, first).size(), 1);
    }
    QCOMPARE(stations(), (QByteArrayList{"ALPHA", "S2", "S3", "S4"}));

    list.close();
    list.sql = {QStringLiteral("SELECT * FROM SPMAQLOGADAS"), QStringLiteral("WHERE NOMEPC='S3'")};
    list.open();
    QCOMPARE(stations(), QByteArrayList{"S3"});
    QCOMPARE(listStatementsOf(path, first).size(), 1);

    list.close();
    attachment.close();
    connection.database.close();
    list.open();
    QCOMPARE(stations(), QByteArrayList{"S3"});
    attachment.open();
    const int second = attachment.fieldByName(QStringLiteral("ID")).asInteger();
    QVERIFY(second != first);
    QCOMPARE(listStatementsOf(path, second).size(), 1);
}

namespace {

QString alterListProcedure(const QString& body)
{
    return QStringLiteral("SET TERM ^ ;\n"
                          "ALTER PROCEDURE SPMAQLOGADAS\n"
                          "RETURNS (USUARIO VARCHAR(10), NOMEPC VARCHAR(30), IP VARCHAR(40), NOCHAT CHAR(1))\n"
                          "AS\n%1^\n"
                          "SET TERM ; ^\n")
        .arg(body);
}

}  // namespace

// The suite may change or drop the procedure while a chat runs: each open
// runs it as it stands then, and one that fails, or is gone, fails the open.
void TestQuery::reopeningRunsTheProcedureAsItStands()
{
    REQUIRE_SERVER();
    const QString path = newSuiteDatabase(QStringLiteral("query-altered"));
    testenv::runSql(path, QStringLiteral(
                              "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC, NOCHAT) values (1, 'ALPHA', 'S');\n"
                              "insert into USUARIOSLOGADOS (CODCONFESTACAOTARVINO, USUARIO, ORDEM) values (1, 'ana', 1);\n"));
    Connection connection(path);
    fb::Query list(QStringLiteral("QUsuariosLogados"), connection.database, connection.transaction);
    list.sql = {QStringLiteral("SELECT * FROM SPMAQLOGADAS"), QStringLiteral("WHERE NOCHAT='S'")};
    addField(list, QStringLiteral("USUARIO"), fb::FieldKind::String, 10);
    addField(list, QStringLiteral("NOMEPC"), fb::FieldKind::String, 30);
    const auto reopen = [&list] {
        list.close();
        list.open();
        QByteArrayList rows;
        for (list.first(); !list.eof(); list.next())
            rows << list.fieldByName(QStringLiteral("USUARIO")).asBytes() + '@'
                        + list.fieldByName(QStringLiteral("NOMEPC")).asBytes();
        return rows;
    };
    QCOMPARE(reopen(), QByteArrayList{"ana@ALPHA"});

    testenv::runSql(path, alterListProcedure(QStringLiteral(
                              "BEGIN USUARIO = 'novo'; NOMEPC = 'BETA'; IP = ''; NOCHAT = 'S'; SUSPEND;\n"
                              "NOMEPC = 'GAMA'; SUSPEND; END")));
    QCOMPARE(reopen(), (QByteArrayList{"novo@BETA", "novo@GAMA"}));

    testenv::runSql(path, alterListProcedure(QStringLiteral(
                              "DECLARE N INTEGER = 0; BEGIN N = 1 / N; SUSPEND; END")));
    try {
        reopen();
        QFAIL("the open of a failing procedure succeeded");
    } catch (const fb::InterBaseError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("divide by zero")), error.what());
    }
    QVERIFY(!list.active());

    // What the server says of a procedure dropped under a running list
    // depends on what it still has cached; it fails all the same.
    testenv::runSql(path, QStringLiteral("DROP PROCEDURE SPMAQLOGADAS;\n"));
    QVERIFY_THROWS_EXCEPTION(fb::InterBaseError, reopen());
    QVERIFY(!list.active());
    QVERIFY_THROWS_EXCEPTION(fb::InterBaseError, reopen());
}

void TestQuery::missingColumnFailsTheOpen()
{
    REQUIRE_SERVER();
    Connection connection(path_);
    fb::Query query(QStringLiteral("QUsuariosLogados"), connection.database, connection.transaction);
    query.sql = {QStringLiteral("select USUARIO from USUARIOSLOGADOS")};
    addField(query, QStringLiteral("USUARIO"), fb::FieldKind::String, 10);
    addField(query, QStringLiteral("NOMEPC"), fb::FieldKind::String, 30);
    try {
        query.open();
        QFAIL("the open succeeded");
    } catch (const fb::DatabaseError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("QUsuariosLogados: Field 'NOMEPC' not found"));
        QCOMPARE(QString::fromLatin1(error.kind()), QStringLiteral("EDatabaseError"));
    }
    QVERIFY(!query.active());
}

void TestQuery::columnOfAnotherKindFailsTheOpen()
{
    REQUIRE_SERVER();
    Connection connection(path_);
    fb::Query query(QStringLiteral("QConfEstacao"), connection.database, connection.transaction);
    query.sql = {QStringLiteral("select NOMEPC from CONFESTACAOTARVINO")};
    addField(query, QStringLiteral("NOMEPC"), fb::FieldKind::Integer);
    try {
        query.open();
        QFAIL("the open succeeded");
    } catch (const fb::DatabaseError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("QConfEstacao: Type mismatch for field 'NOMEPC', expecting: Integer actual: String"));
    }
}

void TestQuery::closedDatasetRefusesTheOperation_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("locate") << Operation(
        [](fb::Query& q) { q.locate(QStringLiteral("NOMEPC"), "ALPHA"); });
    QTest::newRow("edit") << Operation([](fb::Query& q) { q.edit(); });
    QTest::newRow("field value") << Operation(
        [](fb::Query& q) { q.fieldByName(QStringLiteral("NOMEPC")).asString(); });
    QTest::newRow("field NULL test") << Operation(
        [](fb::Query& q) { q.fieldByName(QStringLiteral("NOMEPC")).isNull(); });
    QTest::newRow("value for a control") << Operation([](fb::Query& q) { q.valueAt(0, 0); });
    QTest::newRow("first") << Operation([](fb::Query& q) { q.first(); });
    QTest::newRow("apply") << Operation([](fb::Query& q) { q.applyUpdates(); });
    QTest::newRow("refresh") << Operation([](fb::Query& q) { q.refreshRecord(); });
}

void TestQuery::closedDatasetRefusesTheOperation()
{
    REQUIRE_SERVER();
    QFETCH(Operation, operation);
    Connection connection(path_);
    StationQuery station(QStringLiteral("QUsuariosLogados"), connection);
    station.query.open();
    station.query.close();
    try {
        operation(station.query);
        QFAIL("the operation ran");
    } catch (const fb::DatabaseError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("QUsuariosLogados: Cannot perform this operation on a closed dataset"));
    }
}

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
