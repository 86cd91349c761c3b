// The look-up by workstation name: the first row whose NOMEPC equals the
// name, trailing blanks and control characters aside.
#include "tests/firebird/fbtest.h"

#include <QtTest>

using namespace fbtest;

class TestLocate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void locateFindsTheFirstEqualName_data();
    void locateFindsTheFirstEqualName();
    void locateOnAnEmptyListFindsNothing();
    void locateOnAClosedListFails();

private:
    QString path_;
};

void TestLocate::initTestCase()
{
    if (!testenv::serverAvailable())
        return;
    path_ = newSuiteDatabase(QStringLiteral("locate"));
    testenv::runSql(path_, QStringLiteral("insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC) values (1, 'ALPHA');\n"
                                          "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC) values (2, 'beta  ');\n"
                                          "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC) values (3, NULL);\n"
                                          "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC) values (4, 'ALPHA');\n"
                                          "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC) values (5, 'Gamma');\n"
                                          "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC) values (6, '');\n"
                                          "insert into CONFESTACAOTARVINO (CODCONFESTACAOTARVINO, NOMEPC) "
                                          "values (7, 'Delta' || ascii_char(9) || ascii_char(13));\n"));
}

void TestLocate::locateFindsTheFirstEqualName_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("expectedRow");

    QTest::newRow("equal name") << 0 << QByteArray("Gamma") << true << 4;
    QTest::newRow("stored with trailing blanks") << 0 << QByteArray("beta") << true << 1;
    QTest::newRow("sought with trailing blanks") << 0 << QByteArray("Gamma   ") << true << 4;
    QTest::newRow("trailing control characters on both sides") << 0 << QByteArray("Delta\n\x01 ") << true << 6;
    QTest::newRow("letter case differs") << 2 << QByteArray("gamma") << false << 2;
    QTest::newRow("part of a name") << 2 << QByteArray("Gam") << false << 2;
    QTest::newRow("leading blank counts") << 2 << QByteArray(" Gamma") << false << 2;
    QTest::newRow("two equal names give the first") << 4 << QByteArray("ALPHA") << true << 0;
    QTest::newRow("empty name matches the empty one, never NULL") << 0 << QByteArray("") << true << 5;
    QTest::newRow("miss keeps the current row") << 3 << QByteArray("nobody") << false << 3;
}

void TestLocate::locateFindsTheFirstEqualName()
{
    REQUIRE_SERVER();
    QFETCH(int, startRow);
    QFETCH(QByteArray, name);
    QFETCH(bool, found);
    QFETCH(int, expectedRow);

    Connection connection(path_);
    StationQuery station(QStringLiteral("QUsuariosLogados"), connection);
    fb::Query& query = station.query;
    query.open();
    query.moveTo(startRow);
    QList<int> shownRows;
    query.dataChanged = [&] { shownRows << query.recNo(); };
    QCOMPARE(query.locate(QStringLiteral("NOMEPC"), name), found);
    QCOMPARE(query.recNo(), expectedRow);
    // A bound control is told once, of the final row only.
    QCOMPARE(shownRows, QList<int>{expectedRow});
}

void TestLocate::locateOnAnEmptyListFindsNothing()
{
    REQUIRE_SERVER();
    Connection connection(path_);
    StationQuery station(QStringLiteral("QUsuariosLogados"), connection);
    station.query.sql = {QStringLiteral("select CODCONFESTACAOTARVINO, CODFILIAL, NOMEPC, NOCHAT "
                                        "from CONFESTACAOTARVINO where 1 = 0")};
    station.query.open();
    QVERIFY(!station.query.locate(QStringLiteral("NOMEPC"), ""));
    QCOMPARE(station.query.recNo(), -1);
}

void TestLocate::locateOnAClosedListFails()
{
    REQUIRE_SERVER();
    Connection connection(path_);
    StationQuery station(QStringLiteral("QUsuariosLogados"), connection);
    try {
        station.query.locate(QStringLiteral("NOMEPC"), "ALPHA");
        QFAIL("the look-up ran");
    } catch (const fb::DatabaseError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("QUsuariosLogados: Cannot perform this operation on a closed dataset"));
    }
}

QTEST_GUILESS_MAIN(TestLocate)
#include "tst_locate.moc"
