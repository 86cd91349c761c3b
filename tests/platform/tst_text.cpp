/*
 * Tests `platform::fromCp1252` and `platform::toCp1252`. Each table byte must decode to its code
 * point and encode back to the same byte, including the five bytes code page 1252 leaves
 * undefined, which map to the code points of the same value. All 256 bytes decode to 256
 * characters and return unchanged. Encoding turns any character outside the page into a single
 * '?', including a character outside the basic plane and U+0080 and U+009F, whose numbers fall in
 * the remapped byte range.
 */
#include "platform/text.h"

#include <QtTest>

class TestText : public QObject {
    Q_OBJECT
private slots:
    void byteToCharacter_data();
    void byteToCharacter();
    void everyByteSurvivesTheRoundTrip();
    void unmappableCharacters_data();
    void unmappableCharacters();
};

void TestText::byteToCharacter_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("codePoint");
    QTest::newRow("ASCII") << 0x41 << 0x41;
    QTest::newRow("zero") << 0x00 << 0x00;
    QTest::newRow("euro") << 0x80 << 0x20AC;
    QTest::newRow("low quote") << 0x82 << 0x201A;
    QTest::newRow("S caron") << 0x8A << 0x0160;
    QTest::newRow("left double quote") << 0x93 << 0x201C;
    QTest::newRow("trade mark") << 0x99 << 0x2122;
    QTest::newRow("Y diaeresis") << 0x9F << 0x0178;
    QTest::newRow("undefined 0x81") << 0x81 << 0x0081;
    QTest::newRow("undefined 0x8D") << 0x8D << 0x008D;
    QTest::newRow("undefined 0x8F") << 0x8F << 0x008F;
    QTest::newRow("undefined 0x90") << 0x90 << 0x0090;
    QTest::newRow("undefined 0x9D") << 0x9D << 0x009D;
    QTest::newRow("no-break space") << 0xA0 << 0x00A0;
    QTest::newRow("A acute") << 0xC1 << 0x00C1;
    QTest::newRow("c cedilla") << 0xE7 << 0x00E7;
    QTest::newRow("y diaeresis") << 0xFF << 0x00FF;
}

void TestText::byteToCharacter()
{
    QFETCH(int, byte);
    QFETCH(int, codePoint);
    const QByteArray bytes(1, static_cast<char>(byte));
    // Every code point in the table fits in 16 bits, so one QChar holds it.
    const QString text(QChar(static_cast<char16_t>(codePoint)));
    QCOMPARE(platform::fromCp1252(bytes), text);
    QCOMPARE(platform::toCp1252(text), bytes);
}

void TestText::everyByteSurvivesTheRoundTrip()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = platform::fromCp1252(all);
    // Each byte becomes exactly one character, none dropped or merged.
    QCOMPARE(text.size(), 256);
    QCOMPARE(platform::toCp1252(text), all);
}

void TestText::unmappableCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("weekday") << QStringLiteral("Terça") << QByteArray("Ter\xE7" "a");
    QTest::newRow("A macron") << QStringLiteral("\u0100") << QByteArray("?");
    QTest::newRow("CJK") << QStringLiteral("a\u4E2Db") << QByteArray("a?b");
    // The surrogate pair becomes one '?', not two.
    QTest::newRow("outside the basic plane: one '?'") << QStringLiteral("x\U0001F600y") << QByteArray("x?y");
    // Byte 80 decodes to the euro sign, but U+0080 itself has no byte in the page.
    QTest::newRow("U+0080 is not the euro byte") << QStringLiteral("\u0080") << QByteArray("?");
    QTest::newRow("U+009F is not the Y diaeresis byte") << QStringLiteral("\u009F") << QByteArray("?");
}

void TestText::unmappableCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(platform::toCp1252(text), bytes);
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
