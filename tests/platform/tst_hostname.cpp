/*
 * Checks that the platform host name is non-empty, has no embedded NUL, and equals Qt's host name
 * once decoded from the local 8-bit encoding.
 */
#include "platform/hostname.h"

#include <QSysInfo>
#include <QtTest>

class TestHostName : public QObject {
    Q_OBJECT
private slots:
    void nameOfThisMachine();
};

void TestHostName::nameOfThisMachine()
{
    const QByteArray name = platform::localHostName();
    QVERIFY(!name.isEmpty());
    QVERIFY(!name.contains('\0'));
    QCOMPARE(QString::fromLocal8Bit(name), QSysInfo::machineHostName());
}

QTEST_GUILESS_MAIN(TestHostName)
#include "tst_hostname.moc"
