// The reader of the client library's information replies, on replies as the
// server writes them and on replies that are cut, overlong or unterminated:
// no cluster ever reaches past the reply. Needs no server.
#include "firebird/inforeply.h"

#include <QtTest>

class TestInfoReply : public QObject {
    Q_OBJECT

private slots:
    void clusters_data();
    void clusters();
    void integers_data();
    void integers();
};

void TestInfoReply::clusters_data()
{
    // reply: hex bytes; clusters: "item:data" in hex, one per cluster read.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("clusters");
    QTest::addColumn<bool>("ended");

    QTest::newRow("one item") << QByteArray("3e 0100 03 01") << QStringList{"3e:03"} << true;
    QTest::newRow("a report line") << QByteArray("3e 0300 616263 01") << QStringList{"3e:616263"} << true;
    QTest::newRow("an empty line") << QByteArray("3e 0000 01") << QStringList{"3e:"} << true;
    QTest::newRow("several items") << QByteArray("0d 0400 01000000 0e 0400 02000000 01")
                                   << QStringList{"0d:01000000", "0e:02000000"} << true;
    QTest::newRow("a length over 255") << QByteArray("3e 0002 " + QByteArray("61").repeated(512) + " 01")
                                       << QStringList{"3e:" + QString("61").repeated(512)} << true;
    QTest::newRow("only the end") << QByteArray("01") << QStringList{} << true;
    QTest::newRow("zeroes after the end") << QByteArray("3e 0100 03 01 000000") << QStringList{"3e:03"} << true;

    QTest::newRow("empty") << QByteArray("") << QStringList{} << false;
    QTest::newRow("no end") << QByteArray("3e 0100 03") << QStringList{"3e:03"} << false;
    QTest::newRow("a cluster that fills the reply") << QByteArray("3e 0200 6162") << QStringList{"3e:6162"} << false;
    QTest::newRow("length cut short") << QByteArray("3e 01") << QStringList{} << false;
    QTest::newRow("item alone") << QByteArray("3e") << QStringList{} << false;
    QTest::newRow("length past the reply") << QByteArray("3e 0500 6162 01") << QStringList{} << false;
    QTest::newRow("a length that takes in the end byte")
        << QByteArray("3e 0300 6162 01") << QStringList{"3e:616201"} << false;
    QTest::newRow("largest length") << QByteArray("3e ffff 61 01") << QStringList{} << false;
    QTest::newRow("cut by the library") << QByteArray("3e 0100 03 02") << QStringList{"3e:03"} << false;
    QTest::newRow("a bad cluster after a good one")
        << QByteArray("3e 0100 03 3f 0900 01") << QStringList{"3e:03"} << false;
}

void TestInfoReply::clusters()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, clusters);
    QFETCH(bool, ended);

    const QByteArray bytes = QByteArray::fromHex(reply);
    fb::InfoReply info(bytes);

    QStringList read;
    while (const auto cluster = info.next()) {
        QVERIFY(cluster->data.begin() >= bytes.begin());
        QVERIFY(cluster->data.end() <= bytes.end());
        read << QByteArray(1, cluster->item).toHex() + ':' + cluster->data.toByteArray().toHex();
    }
    QCOMPARE(read, clusters);
    QCOMPARE(info.ended(), ended);
    // Once stopped, the reading stays stopped.
    QVERIFY(!info.next());
    QCOMPARE(info.ended(), ended);
}

void TestInfoReply::integers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qint32>("value");

    QTest::newRow("one byte") << QByteArray("03") << 3;
    QTest::newRow("one byte, negative") << QByteArray("ff") << -1;
    QTest::newRow("two bytes, low first") << QByteArray("3412") << 0x1234;
    QTest::newRow("only the last byte is signed") << QByteArray("ff00") << 255;
    QTest::newRow("three bytes, negative") << QByteArray("0000ff") << -65536;
    QTest::newRow("four bytes") << QByteArray("01000000") << 1;
    QTest::newRow("largest") << QByteArray("ffffff7f") << std::numeric_limits<qint32>::max();
    QTest::newRow("smallest") << QByteArray("00000080") << std::numeric_limits<qint32>::min();
    QTest::newRow("no bytes") << QByteArray("") << 0;
    QTest::newRow("five bytes") << QByteArray("0100000000") << 0;
}

void TestInfoReply::integers()
{
    QFETCH(QByteArray, data);
    QFETCH(qint32, value);
    QCOMPARE(fb::InfoReply::integer(QByteArray::fromHex(data)), value);
}

QTEST_GUILESS_MAIN(TestInfoReply)
#include "tst_inforeply.moc"
