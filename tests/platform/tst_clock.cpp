/*
 * Tests the platform clock in three parts: a process-wide fixed moment that overrides now() on
 * every thread, the scoped FixedClock helper that nests, and time formatting that follows the C
 * library's LC_TIME locale. initTestCase builds the wanted locales with localedef into a temporary
 * folder named by LOCPATH. Rows whose locale was not built are skipped through TESTENV_REQUIRE.
 * cleanup runs after each test, clearing the fixed moment and returning LC_TIME to C, so no test
 * carries its clock or locale into the next.
 */
#include "platform/clock.h"
#include "tests/support/fixedclock.h"
#include "tests/support/testenv.h"

#include <QtTest>
#include <clocale>
#include <memory>
#include <vector>

// The regional formats come from the C library's locale. The machine may
// hold none but C, so the test compiles the locales it needs into a folder
// of its own (LOCPATH).
class TestClock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fixedNow();
    void fixedNowSeenByOtherThreads();
    void fixedClockGivesBackWhatItFound();
    void regionalFormats_data();
    void regionalFormats();

private:
    // Lives as long as the test object, so the built locales stay available for every row.
    QTemporaryDir locales_;
    // Names ending in ".UTF-8" for which localedef left a locale folder.
    QStringList built_;
};

void TestClock::initTestCase()
{
    const QStringList wanted = {"fi_FI", "en_US", "en_IN", "ar_AE"};
    // Set before any setlocale call, so later calls in this process look in the temporary folder.
    qputenv("LOCPATH", QFile::encodeName(locales_.path()));
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString& name : wanted) {
        // All localedef runs start first and are waited on afterwards, so they build side by side;
        // -c makes localedef write its output even when it warns.
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start("localedef", {"-c", "-i", name, "-f", "UTF-8", locales_.filePath(name + ".UTF-8")});
    }
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QString locale = wanted[i] + ".UTF-8";
        // A locale counts as built only if its run finished within two minutes and left its
        // folder; a failed run or a missing localedef just leaves it out.
        if (runs[i]->waitForFinished(120000) && QFileInfo(locales_.filePath(locale)).isDir())
            built_ << locale;
    }
}

void TestClock::cleanup()
{
    platform::setFixedNow(QDateTime());
    std::setlocale(LC_TIME, "C");
}

void TestClock::fixedNow()
{
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 0));
    platform::setFixedNow(moment);
    // Two calls give the same value, so a fixed moment does not advance.
    QCOMPARE(platform::now(), moment);
    QCOMPARE(platform::now(), moment);

    // An invalid QDateTime turns the real clock back on, which is checked by bracketing now()
    // between two real readings.
    platform::setFixedNow(QDateTime());
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime real = platform::now();
    QVERIFY(real >= before && real <= QDateTime::currentDateTime());
}

void TestClock::fixedNowSeenByOtherThreads()
{
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 0, 0));
    platform::setFixedNow(moment);
    QDateTime seen;
    // A thread started after setFixedNow sees the same moment, so the fixed value is not per
    // thread.
    QThread* reader = QThread::create([&] { seen = platform::now(); });
    reader->start();
    // Waiting for the thread before reading seen keeps the read from racing the write.
    QVERIFY(reader->wait());
    delete reader;
    QCOMPARE(seen, moment);
}

// The tests' scoped clock: an inner one gives the outer one's moment back,
// the outermost the real clock.
void TestClock::fixedClockGivesBackWhatItFound()
{
    const QDateTime eight(QDate(2024, 3, 5), QTime(8, 0));
    const QDateTime nine(QDate(2024, 3, 5), QTime(9, 0));
    const QDateTime ten(QDate(2024, 3, 5), QTime(10, 0));
    {
        testenv::FixedClock outer(eight);
        {
            testenv::FixedClock inner(nine);
            QCOMPARE(platform::now(), nine);
            // While inner is in force, moving outer from eight to ten does not show.
            outer.set(ten);
            QCOMPARE(platform::now(), nine);
        }
        // Ten comes back, not the eight in force when inner was made, so inner hands back the
        // outer clock's current setting.
        QCOMPARE(platform::now(), ten);
    }
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime real = platform::now();
    QVERIFY(real >= before && real <= QDateTime::currentDateTime());
}

void TestClock::regionalFormats_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("longTime");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("hhnnss");
    // hhnnss always uses 24 hours with the locale's separator: at 14:07 en_US gives "02:07:00 PM"
    // as the long time but "14:07:00" for hhnnss, and fi_FI uses '.' in both.
    QTest::newRow("C") << "C" << QTime(8, 5, 9) << "08:05:09" << ":" << "08:05:09";
    QTest::newRow("C, evening") << "C" << QTime(23, 59, 0) << "23:59:00" << ":" << "23:59:00";
    QTest::newRow("fi_FI: '.' as separator") << "fi_FI.UTF-8" << QTime(8, 5, 9) << "08.05.09" << "." << "08.05.09";
    QTest::newRow("en_US: 12-hour clock") << "en_US.UTF-8" << QTime(14, 7, 0) << "02:07:00 PM" << ":" << "14:07:00";
    QTest::newRow("en_IN: time zone after the time dropped")
        << "en_IN.UTF-8" << QTime(8, 5, 9) << "08:05:09 AM" << ":" << "08:05:09";
    QTest::newRow("ar_AE: time zone before the time dropped")
        << "ar_AE.UTF-8" << QTime(8, 5, 9) << QStringLiteral("08:05:09 \u0635") << ":" << "08:05:09";
}

void TestClock::regionalFormats()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, longTime);
    QFETCH(QString, separator);
    QFETCH(QString, hhnnss);
    TESTENV_REQUIRE(locale == "C" || built_.contains(locale), "localedef cannot build this locale here");
    // setlocale returns null when the locale cannot be loaded, which fails the row here.
    QVERIFY(std::setlocale(LC_TIME, locale.toLatin1().constData()));
    QCOMPARE(platform::longTimeString(time), longTime);
    QCOMPARE(QString(platform::timeSeparator()), separator);
    QCOMPARE(platform::hhnnss(time), hhnnss);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
