// The header lines of the conversation pane, as the peers' chats and the
// suite's other programs read them back.
#include "chat/headers.h"

#include <QtTest>

// Checks the functions that build the header lines on their own, so no window, server or database
// is needed.
class Headers : public QObject {
    Q_OBJECT
private slots:
    void received_data();
    void received();
    void sent_data();
    void sent();
};

// A received header is the user, " -> -", the time as given, then " - " and the host name
// unchanged; an empty user or host name leaves the separators with nothing beside them.
void Headers::received_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("header");
    QTest::newRow("a listed sender") << "ANA" << "14:05:09" << "CAIXA01" << "ANA -> -14:05:09 - CAIXA01";
    // The line then begins with a blank.
    QTest::newRow("a sender not in the list") << "" << "14:05:09" << "CAIXA01" << " -> -14:05:09 - CAIXA01";
    QTest::newRow("a regional time with words and another separator")
        << "ANA" << "02.05.09 PM" << "CAIXA01" << "ANA -> -02.05.09 PM - CAIXA01";
    QTest::newRow("an empty host name line") << "" << "14:05:09" << "" << " -> -14:05:09 - ";
    QTest::newRow("the host name as it came, blanks and all")
        << "ANA" << "14:05:09" << " caixa 01 " << "ANA -> -14:05:09 -  caixa 01 ";
}

void Headers::received()
{
    QFETCH(QString, user);
    QFETCH(QString, time);
    QFETCH(QString, hostName);
    QFETCH(QString, header);
    QCOMPARE(chat::receivedHeader(user, time, hostName), header);
}

// A sent header is "PARA - ", the peer, " - " and the time; the peer may be a user or a
// workstation name, and an empty one leaves two blanks side by side.
void Headers::sent_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("header");
    QTest::newRow("the peer's user") << "ANA" << "14:05:09" << "PARA - ANA - 14:05:09";
    QTest::newRow("a workstation name") << "127.0.0.2" << "14:05:09" << "PARA - 127.0.0.2 - 14:05:09";
    QTest::newRow("an empty user: two blanks") << "" << "14:05:09" << "PARA -  - 14:05:09";
    QTest::newRow("a regional time") << "BIA" << "2:05:09 PM" << "PARA - BIA - 2:05:09 PM";
}

void Headers::sent()
{
    QFETCH(QString, peer);
    QFETCH(QString, time);
    QFETCH(QString, header);
    QCOMPARE(chat::sentHeader(peer, time), header);
}

QTEST_GUILESS_MAIN(Headers)
#include "tst_headers.moc"
