// Cached updates written through the update object: a write that changes
// exactly one row, "User abort" for any other outcome, and the refresh of
// a row from the database.
#include "tests/firebird/fbtest.h"

#include <QtTest>

using namespace fbtest;

namespace {

// Three rows committed through isql. Key 1 has CODFILIAL 10, key 2 has a NULL CODFILIAL, and key 3
// has NOCHAT 'S'; keys 1 and 2 both have NOCHAT 'N'. In key order the tests expect recNo 1 for key
// 2 and recNo 2 for key 3.
const char* const StationRows =
    "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, NOCHAT) values (1, 10, 'PC1', 'N');\n"
    "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, NOCHAT) values (2, NULL, 'PC2', 'N');\n"
    "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, NOCHAT) values (3, 30, 'PC3', 'S');\n";

QString stationDatabase(const QString& stem)
{
    const QString path = newSuiteDatabase(stem);
    testenv::runSql(path, QString::fromLatin1(StationRows));
    return path;
}

// Setting a value outside edit or insert mode throws DatabaseError, as
// editOutsideEditModeIsRefused checks.
void setField(fb::Query& query, const char* field, const QString& value)
{
    query.fieldByName(QString::fromLatin1(field)).setAsString(value);
}

// post must throw ClientError with the text "User abort" and the kind "EIBClientError". Every
// failed write in these tests is expected to surface this way.
void expectUserAbort(fb::Query& query)
{
    try {
        query.post();
        QFAIL("the write succeeded");
    } catch (const fb::ClientError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("User abort"));
        QCOMPARE(QString::fromLatin1(error.kind()), QStringLiteral("EIBClientError"));
    }
}

}  // namespace

// Tests of cached updates applied through the update object's SQL, each on a fresh database
// holding the three station rows.
class TestCachedUpdates : public QObject {
    Q_OBJECT

private slots:
    void writtenRowIsSeenByAnotherConnection();
    void asReadValuesFollowASuccessfulWrite();
    void writeThatDoesNotChangeExactlyOneRowIsAborted_data();
    void writeThatDoesNotChangeExactlyOneRowIsAborted();
    void uncommittedChangeOfAnotherConnectionAbortsTheWrite();
    void refreshReadsTheCommittedRow();
    void refreshOfARowThatIsGoneKeepsItsValues();
    void editOutsideEditModeIsRefused();
};

void TestCachedUpdates::writtenRowIsSeenByAnotherConnection()
{
    REQUIRE_SERVER();
    const QString path = stationDatabase(QStringLiteral("write"));
    Connection connection(path);
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    int posts = 0;
    // Replaces the StationQuery hook with one that counts posts and checks that the posted row is
    // still pending before applyUpdates writes it.
    station.query.afterPost = [&](fb::Query& dataSet) {
        ++posts;
        QVERIFY(dataSet.updatesPending());
        dataSet.applyUpdates();
    };
    station.query.open();
    QVERIFY(station.query.locate(QStringLiteral("NOMEPC"), "PC2"));
    station.query.edit();
    setField(station.query, "NOCHAT", QStringLiteral("S"));
    station.query.post();
    QCOMPARE(posts, 1);
    QVERIFY(!station.query.updatesPending());
    // After the apply, the cursor stays on the edited row, key 2.
    QCOMPARE(station.query.recNo(), 1);
    // Not committed yet: the other connection still reads the old flag.
    QCOMPARE(committedValue(path, QStringLiteral("NOCHAT"), 2), QStringLiteral("N"));
    // commitRetaining commits and leaves the transaction open, which inTransaction confirms next.
    connection.transaction.commitRetaining();
    QVERIFY(connection.transaction.inTransaction());

    Connection other(path);
    StationQuery seen(QStringLiteral("QOther"), other);
    seen.query.open();
    QVERIFY(seen.query.locate(QStringLiteral("NOMEPC"), "PC2"));
    QCOMPARE(seen.query.fieldByName(QStringLiteral("NOCHAT")).asBytes(), QByteArray("S"));
    // The NULL of the untouched column went back as NULL.
    QVERIFY(seen.query.fieldByName(QStringLiteral("CODFILIAL")).isNull());
    QCOMPARE(committedValue(path, QStringLiteral("NOMEPC"), 2), QStringLiteral("PC2"));
}

// Open positions the query on key 1. The first post changes that key to 11. The second post finds
// the row again only if the old-key parameter now carries 11; otherwise the update would match no
// row and abort.
void TestCachedUpdates::asReadValuesFollowASuccessfulWrite()
{
    REQUIRE_SERVER();
    const QString path = stationDatabase(QStringLiteral("asread"));
    Connection connection(path);
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    station.query.open();
    // The modify statement finds the row by its key as read, so a second
    // write after a change of the key only works if the written key became
    // the key as read.
    station.query.edit();
    setField(station.query, "CODCONFESTACAOTARVINO", QStringLiteral("11"));
    station.query.post();
    station.query.edit();
    setField(station.query, "NOCHAT", QStringLiteral("S"));
    station.query.post();
    connection.transaction.commitRetaining();
    QCOMPARE(committedValue(path, QStringLiteral("NOCHAT"), 11), QStringLiteral("S"));
    // committedValue returns "<no row>" when isql prints no bracketed value, so key 1 must no
    // longer exist.
    QCOMPARE(committedValue(path, QStringLiteral("NOMEPC"), 1), QStringLiteral("<no row>"));
}

void TestCachedUpdates::writeThatDoesNotChangeExactlyOneRowIsAborted_data()
{
    // The SQL is committed by isql after open and before the edit. An empty string means there is
    // no prior change.
    QTest::addColumn<QString>("changeBefore");  // committed by another connection after the open
    QTest::addColumn<QString>("whereClause");

    QTest::newRow("row deleted") << QStringLiteral("delete from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 1;")
                                 << QStringLiteral("CODCONFESTACAOTARVINO = :OLD_CODCONFESTACAOTARVINO");
    QTest::newRow("key changed") << QStringLiteral(
        "update CONFESTACAOTARVINO set CODCONFESTACAOTARVINO = 9 where CODCONFESTACAOTARVINO = 1;")
                                 << QStringLiteral("CODCONFESTACAOTARVINO = :OLD_CODCONFESTACAOTARVINO");
    // NOCHAT = :OLD_NOCHAT matches keys 1 and 2, which both hold 'N', so the update changes two
    // rows.
    QTest::newRow("two rows changed") << QString() << QStringLiteral("NOCHAT = :OLD_NOCHAT");
    // An unknown column makes the server reject the statement, and the test expects that to become
    // "User abort" as well.
    QTest::newRow("server refuses the statement") << QString() << QStringLiteral("NO_SUCH_COLUMN = 1");
}

// Whatever the cause, the write must end as "User abort" with the row still pending, the query
// back in Browse, the edited value still shown, and the transaction still open. A second
// applyUpdates fails the same way.
void TestCachedUpdates::writeThatDoesNotChangeExactlyOneRowIsAborted()
{
    REQUIRE_SERVER();
    QFETCH(QString, changeBefore);
    QFETCH(QString, whereClause);
    const QString path = stationDatabase(QStringLiteral("abort"));
    Connection connection(path);
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    station.update.modifySql = {QStringLiteral("update CONFESTACAOTARVINO set NOCHAT = :NOCHAT"),
                                QStringLiteral("where ") + whereClause};
    station.query.open();
    if (!changeBefore.isEmpty())
        testenv::runSql(path, changeBefore);
    station.query.edit();
    setField(station.query, "NOCHAT", QStringLiteral("S"));
    expectUserAbort(station.query);
    QVERIFY(station.query.updatesPending());
    QCOMPARE(station.query.state(), fb::Query::State::Browse);
    QCOMPARE(station.query.fieldByName(QStringLiteral("NOCHAT")).asBytes(), QByteArray("S"));
    // The row stays pending: a later apply tries it again.
    QVERIFY_THROWS_EXCEPTION(fb::ClientError, station.query.applyUpdates());
    QVERIFY(station.query.updatesPending());
    QVERIFY(connection.transaction.inTransaction());
}

// Both connections start on key 1. The suite connection writes a rename of that row without
// committing. The chat connection uses nowait, and its write to the same row must abort while the
// other change is open.
void TestCachedUpdates::uncommittedChangeOfAnotherConnectionAbortsTheWrite()
{
    REQUIRE_SERVER();
    const QString path = stationDatabase(QStringLiteral("conflict"));
    Connection chat(path);
    StationQuery station(QStringLiteral("QConfEstacao"), chat);
    station.query.open();

    Connection suite(path);
    StationQuery suiteStation(QStringLiteral("QSuite"), suite);
    suiteStation.query.open();
    suiteStation.query.edit();
    setField(suiteStation.query, "NOMEPC", QStringLiteral("RENAMED"));
    suiteStation.query.post();  // written, not committed

    station.query.edit();
    setField(station.query, "NOCHAT", QStringLiteral("S"));
    expectUserAbort(station.query);
    QVERIFY(station.query.updatesPending());
    QCOMPARE(station.query.fieldByName(QStringLiteral("NOCHAT")).asBytes(), QByteArray("S"));

    // Once the other transaction is gone the pending row goes through.
    suite.transaction.rollback();
    station.query.applyUpdates();
    QVERIFY(!station.query.updatesPending());
    chat.transaction.commitRetaining();
    QCOMPARE(committedValue(path, QStringLiteral("NOCHAT"), 1), QStringLiteral("S"));
    QCOMPARE(committedValue(path, QStringLiteral("NOMEPC"), 1), QStringLiteral("PC1"));
}

// The modify statement also matches on NOMEPC as read. After an outside rename of key 3, the
// refresh must load 'SUITE3' and the NULL CODFILIAL, fire dataChanged once and keep the position.
// The later post then succeeds only if 'SUITE3' has become the old value too.
void TestCachedUpdates::refreshReadsTheCommittedRow()
{
    REQUIRE_SERVER();
    const QString path = stationDatabase(QStringLiteral("refresh"));
    Connection connection(path);
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    // Finding the row by its name as read shows that the refresh replaced
    // the values as read too.
    station.update.modifySql = {QStringLiteral("update CONFESTACAOTARVINO set NOCHAT = :NOCHAT"),
                                QStringLiteral("where CODCONFESTACAOTARVINO = :OLD_CODCONFESTACAOTARVINO"),
                                QStringLiteral("  and NOMEPC = :OLD_NOMEPC")};
    station.query.open();
    QVERIFY(station.query.locate(QStringLiteral("NOMEPC"), "PC3"));
    testenv::runSql(path, QStringLiteral("update CONFESTACAOTARVINO set NOMEPC = 'SUITE3', CODFILIAL = NULL "
                                         "where CODCONFESTACAOTARVINO = 3;"));
    int shown = 0;
    station.query.dataChanged = [&] { ++shown; };
    QVERIFY(station.query.refreshRecord());
    QCOMPARE(shown, 1);
    QCOMPARE(station.query.recNo(), 2);
    QCOMPARE(station.query.fieldByName(QStringLiteral("NOMEPC")).asBytes(), QByteArray("SUITE3"));
    QVERIFY(station.query.fieldByName(QStringLiteral("CODFILIAL")).isNull());
    station.query.edit();
    setField(station.query, "NOCHAT", QStringLiteral("N"));
    station.query.post();
    connection.transaction.commitRetaining();
    QCOMPARE(committedValue(path, QStringLiteral("NOCHAT"), 3), QStringLiteral("N"));
}

// With key 1 deleted outside, refreshRecord returns false and keeps the cached values. A write to
// that row then matches nothing and aborts.
void TestCachedUpdates::refreshOfARowThatIsGoneKeepsItsValues()
{
    REQUIRE_SERVER();
    const QString path = stationDatabase(QStringLiteral("gone"));
    Connection connection(path);
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    station.query.open();
    testenv::runSql(path, QStringLiteral("delete from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 1;"));
    QVERIFY(!station.query.refreshRecord());
    QCOMPARE(station.query.fieldByName(QStringLiteral("NOMEPC")).asBytes(), QByteArray("PC1"));
    station.query.edit();
    setField(station.query, "NOCHAT", QStringLiteral("S"));
    expectUserAbort(station.query);
}

// In browse mode, setting a field throws DatabaseError. Its message starts with the query's name,
// and nothing is left pending.
void TestCachedUpdates::editOutsideEditModeIsRefused()
{
    REQUIRE_SERVER();
    Connection connection(stationDatabase(QStringLiteral("browse")));
    StationQuery station(QStringLiteral("QConfEstacao"), connection);
    station.query.open();
    try {
        setField(station.query, "NOCHAT", QStringLiteral("S"));
        QFAIL("the field changed");
    } catch (const fb::DatabaseError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("QConfEstacao: Dataset not in edit or insert mode"));
    }
    QVERIFY(!station.query.updatesPending());
}

QTEST_GUILESS_MAIN(TestCachedUpdates)
#include "tst_cachedupdates.moc"
