/*
 * Checks that platform::portFromText turns decimal text, including leading zeros and 65535, into
 * that port, and gives 0 for empty, non-numeric, mixed, out-of-range or negative text. Rows for
 * service names are added only when /etc/services lists them for tcp, using the port found there.
 */
#include "platform/port.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The services table's port for a name, read from the file itself so the
// test does not lean on the function under test.
int servicesFilePort(const QString& name)
{
    QFile services(QStringLiteral("/etc/services"));
    if (!services.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // Requiring whitespace right after the name keeps "http" from matching an "https" line.
    // Requiring "/tcp" skips udp-only entries.
    const QRegularExpression entry(QStringLiteral("^%1\\s+(\\d+)/tcp\\b").arg(name));
    while (!services.atEnd()) {
        const QRegularExpressionMatch m = entry.match(QString::fromLatin1(services.readLine()));
        if (m.hasMatch())
            return m.captured(1).toInt();
    }
    // -1 covers both an unreadable file and a name that is not listed; the caller then adds no
    // row.
    return -1;
}

}  // namespace

class PortTest : public QObject {
    Q_OBJECT

private slots:
    void portFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("decimal") << "23" << 23;
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("leading zeros") << "0023" << 23;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("neither name nor number") << "abc" << 0;
        QTest::newRow("digits then letters") << "23a" << 0;
        QTest::newRow("past the highest") << "65536" << 0;
        QTest::newRow("negative") << "-1" << 0;
        for (const QString& name : {QStringLiteral("telnet"), QStringLiteral("http")}) {
            const int port = servicesFilePort(name);
            // If the name is not listed, there is no row, because there is no port to expect.
            if (port >= 0)
                QTest::newRow(qPrintable(QStringLiteral("service ") + name)) << name << port;
        }
    }

    void portFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        // The int() cast makes the result the same type as the int column that QCOMPARE checks it
        // against.
        QCOMPARE(int(platform::portFromText(text)), port);
    }
};

QTEST_GUILESS_MAIN(PortTest)
#include "tst_port.moc"
