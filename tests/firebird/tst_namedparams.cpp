// Named parameters of update statements become the client library's
// positional markers; text that only looks like a parameter stays.
#include "firebird/namedparams.h"

#include <QtTest>

class TestNamedParams : public QObject {
    Q_OBJECT

private slots:
    void namesBecomeMarkers_data();
    void namesBecomeMarkers();
};

void TestNamedParams::namesBecomeMarkers_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("current and as-read values")
        << "update T set\n  NOCHAT = :NOCHAT,\n  K = :K\nwhere\n  K = :OLD_K"
        << "update T set\n  NOCHAT = ?,\n  K = ?\nwhere\n  K = ?" << QStringList{"NOCHAT", "K", "OLD_K"};
    QTest::newRow("colon in a string") << "update T set IP = 'host:PORT' where K = :K"
                                       << "update T set IP = 'host:PORT' where K = ?" << QStringList{"K"};
    QTest::newRow("doubled quote inside a string") << "select 'it''s :X' from T where A=:A"
                                                   << "select 'it''s :X' from T where A=?" << QStringList{"A"};
    QTest::newRow("quoted name") << "select \"a:B\" from T where A = :A" << "select \"a:B\" from T where A = ?"
                                 << QStringList{"A"};
    QTest::newRow("comments") << "update T -- set :X\nset A = :A /* :Y */"
                              << "update T -- set :X\nset A = ? /* :Y */" << QStringList{"A"};
    QTest::newRow("none") << "select * from T" << "select * from T" << QStringList{};
}

void TestNamedParams::namesBecomeMarkers()
{
    QFETCH(QString, sql);
    QFETCH(QString, positional);
    QFETCH(QStringList, names);
    const fb::PositionalSql result = fb::toPositional(sql);
    QCOMPARE(result.sql, positional);
    QCOMPARE(result.names, names);
}

QTEST_GUILESS_MAIN(TestNamedParams)
#include "tst_namedparams.moc"
