// The start-up of the backup window against the registry settings: what the
// user is shown, whether the schedule runs, and the day's plan.
#include "backup/UPrincipal.h"
#include "platform/application.h"
#include "tests/backup/backupfixture.h"
#include "tests/support/boxwatcher.h"
#include "tests/support/fixedclock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <clocale>
#include <memory>

using backup::TFPrincipal;
using backuptest::binary;
using backuptest::dword;
using backuptest::Hive;
using backuptest::hourValues;
using backuptest::text;

namespace {

// The one status line shown when today's flag is not usable or the hours key is missing; the
// schedule then stays off.
const QString NoBackupToday = "Não existe Backup agendado para hoje...";

// The shown boxes: caption, icon and text.
struct Box {
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
};

// Indexing by hour assumes that hourValues returns one line per hour, hour h at index h, for all
// 24 hours.
QStringList hoursWith(int hour, const QString& valueLine)
{
    QStringList lines = hourValues({3, 6, 7, 20});
    lines[hour] = valueLine;
    return lines;
}

// Removing the line drops that hour's value from the key altogether, unlike hoursWith, which
// replaces it.
QStringList hoursWithout(int hour)
{
    QStringList lines = hourValues({3, 6, 7, 20});
    lines.removeAt(hour);
    return lines;
}

}  // namespace

// Hive is used as a data column, so it has to be a registered metatype.
Q_DECLARE_METATYPE(Hive)

class BackupStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void registrySettings_data();
    void registrySettings();
    void missingSettingsKeyClosesTheProgram();
    void onlyTodaysFlagIsRead_data();
    void onlyTodaysFlagIsRead();
    void startLineFollowsTheRegionalTimeSeparator();

private:
    // Holds the compiled fi_FI locale for the whole run, and LOCPATH points setlocale at it.
    QTemporaryDir locales_;
};

void BackupStartup::initTestCase()
{
    // A locale whose time separator is "." (compiled here: the machine may
    // hold none but C).
    qputenv("LOCPATH", QFile::encodeName(locales_.path()));
    // The result is ignored here; if localedef fails, startLineFollowsTheRegionalTimeSeparator is
    // skipped through TESTENV_REQUIRE.
    QProcess::execute("localedef", {"-c", "-i", "fi_FI", "-f", "UTF-8", locales_.filePath("fi_FI.UTF-8")});
}

void BackupStartup::cleanup()
{
    // Puts LC_TIME back, so the "." time separator of the locale test does not reach later tests.
    std::setlocale(LC_TIME, "C");
}

void BackupStartup::registrySettings_data()
{
    QTest::addColumn<Hive>("hive");
    QTest::addColumn<QString>("status");  // the one status line; empty: none
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("timerOn");
    QTest::addColumn<QString>("errorText");  // the default error box; empty: none
    QTest::addColumn<QString>("scheduled");  // HourSlots[h].Scheduled for h = 0..23

    const QColor maroon(128, 0, 0);
    const QColor navy(0, 0, 128);
    const QString started = "Gravolin inicializado às 14:07:09 horas";
    const QString none(24, QLatin1Char('0'));
    // A '1' at index 3, 6, 7 and 20 marks the hours passed to hourValues({3, 6, 7, 20}).
    const QString plan = "000100110000000000001000";  // 03:00, 06:00, 07:00 and 20:00
    // Reading stops at the failing 07:00, so only 03:00 and 06:00 are marked before it.
    const QString planTo6 = "000100100000000000000000";
    const QStringList today1 = {dword("Terça", 1), text("BackupDir", "/srv/backup"), text("Base", "db:/x.fdb")};

    // The clock is set to a Tuesday, so "Terça" is today's flag; a value of 0 turns the schedule
    // off.
    QTest::newRow("today's flag 0") << Hive{QStringList{dword("Terça", 0)}, hourValues({3})} << NoBackupToday
                                    << maroon << false << "" << none;
    QTest::newRow("today's flag missing") << Hive{QStringList{dword("Segunda", 1), dword("Quarta", 1)},
                                                  hourValues({3})}
                                          << NoBackupToday << maroon << false << "" << none;
    // Today's flag has to be a DWORD: a string or a 4-byte binary holding 1 counts as not set.
    QTest::newRow("today's flag a string holding 1")
        << Hive{QStringList{text("Terça", "1")}, hourValues({3})} << NoBackupToday << maroon << false << "" << none;
    QTest::newRow("today's flag of 4 bytes, not a DWORD")
        << Hive{QStringList{binary("Terça", QByteArray("\x01\0\0\0", 4))}, hourValues({3})} << NoBackupToday << maroon
        << false << "" << none;
    // Any nonzero DWORD counts as set: 2 loads the full plan and starts the timer.
    QTest::newRow("today's flag 2 counts as set")
        << Hive{QStringList{dword("Terça", 2)}, hourValues({3, 6, 7, 20})} << started << navy << true << "" << plan;
    QTest::newRow("hours key missing") << Hive{today1, {}} << NoBackupToday << maroon << false << "" << none;
    QTest::newRow("all 24 hours") << Hive{today1, hourValues({3, 6, 7, 20})} << started << navy << true << "" << plan;
    // With no hour set, the timer still starts and the start-up line is shown, but no slot is
    // scheduled.
    QTest::newRow("no hour set") << Hive{today1, hourValues({})} << started << navy << true << "" << none;
    QTest::newRow("every hour set") << Hive{today1, hourValues([] {
                                                 QSet<int> all;
                                                 for (int h = 0; h < 24; ++h)
                                                     all << h;
                                                 return all;
                                             }())}
                                    << started << navy << true << "" << QString(24, QLatin1Char('1'));
    QTest::newRow("hour value other than 1 counts as set")
        << Hive{today1, hoursWith(20, dword("20:00", 0xFFFFFFFF))} << started << navy << true << "" << plan;
    // A failing hour value shows an error box and leaves the timer off, yet the start-up line is
    // still navy and the hours before it stay scheduled.
    QTest::newRow("07:00 missing") << Hive{today1, hoursWithout(7)} << started << navy << false
                                   << "Failed to get data for '07:00'" << planTo6;
    QTest::newRow("07:00 of 4 bytes, not a DWORD")
        << Hive{today1, hoursWith(7, binary("07:00", QByteArray("\x01\0\0\0", 4)))} << started << navy << false
        << "Invalid data type for '07:00'" << planTo6;
    QTest::newRow("07:00 a string of 2 bytes")
        << Hive{today1, hoursWith(7, text("07:00", "1"))} << started << navy << false
        << "Invalid data type for '07:00'" << planTo6;
    // A value longer than the four bytes of a DWORD gives "Failed to get data"; one of at most
    // four bytes but of the wrong type gives "Invalid data type".
    QTest::newRow("07:00 of 5 bytes") << Hive{today1, hoursWith(7, binary("07:00", QByteArray("\x01\0\0\0\0", 5)))}
                                      << started << navy << false << "Failed to get data for '07:00'" << planTo6;
    QTest::newRow("07:00 a string of 6 bytes") << Hive{today1, hoursWith(7, text("07:00", "12345"))} << started
                                               << navy << false << "Failed to get data for '07:00'" << planTo6;
    // Failing at the first hour leaves the whole plan empty.
    QTest::newRow("00:00 missing") << Hive{today1, hoursWithout(0)} << started << navy << false
                                   << "Failed to get data for '00:00'" << none;
}

void BackupStartup::registrySettings()
{
    QFETCH(Hive, hive);
    QFETCH(QString, status);
    QFETCH(QColor, color);
    QFETCH(bool, timerOn);
    QFETCH(QString, errorText);
    QFETCH(QString, scheduled);

    testenv::WindowsRoot root;
    hive.writeTo(root);
    // 14:07:09 is the time that the expected start-up line shows.
    testenv::FixedClock clock(backuptest::tuesdayAt(14, 7, 9));
    testenv::BoxWatcher boxes;
    TFPrincipal window;

    if (errorText.isEmpty()) {
        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.summary()));
    } else {
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, errorText);
        QCOMPARE(boxes.boxes()[0].caption, platform::Application::title());
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Critical);
    }

    const auto lines = backuptest::statusLines(window.reStatus);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, status);
    QCOMPARE(lines[0].color, color);
    QCOMPARE(lines[0].pointSize, 12.0);
    QCOMPARE(window.Timer.isActive(), timerOn);

    QString flags;
    for (const backup::THourSlot& slot : window.HourSlots)
        flags += slot.Scheduled ? '1' : '0';
    QCOMPARE(flags, scheduled);
    const bool loaded = status != NoBackupToday;
    // The hour is read from the error text: "Failed to get data for '07:00'" gives the two
    // characters after the first quote, "07", so 7; with no error it is 24, which covers every
    // hour.
    const int failedHour = errorText.isEmpty() ? 24 : errorText.mid(errorText.indexOf('\'') + 1, 2).toInt();
    for (int h = 0; h < 24; ++h) {
        // Hour is filled in up to and including the hour that failed (slot 7 gets 7.0 but is not
        // scheduled); later slots, and every slot when nothing was loaded, stay at 0.
        QCOMPARE(window.HourSlots[h].Hour, loaded && h <= failedHour ? double(h) : 0.0);
        QVERIFY(!window.HourSlots[h].Done);
    }

    // The window stays open and idle once shown.
    window.show();
    // Lets the event loop run briefly, so a close that was only queued would show up as a hidden
    // window.
    QTest::qWait(50);
    QVERIFY(window.isVisible());
}

void BackupStartup::missingSettingsKeyClosesTheProgram()
{
    // A key that the account may not open for full access counts as missing:
    // the warning box, then the window closes as soon as the message loop
    // runs.
    for (const bool readOnly : {false, true}) {
        testenv::WindowsRoot root;
        // In the read-only case the settings exist; only the hive file's mode keeps the key from
        // being opened for full access.
        if (readOnly)
            Hive{QStringList{dword("Terça", 1)}, hourValues({14})}.writeTo(root);
        else
            Hive{std::nullopt, std::nullopt}.writeTo(root);
        if (readOnly)
            QVERIFY(QFile::setPermissions(root.path() + "/HKEY_LOCAL_MACHINE.reg",
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        testenv::FixedClock clock(backuptest::tuesdayAt(14, 7));
        testenv::BoxWatcher boxes;
        TFPrincipal window;

        QVERIFY2(boxes.boxes().size() == 1, readOnly ? "read-only hive" : "no settings key");
        QCOMPARE(boxes.boxes()[0].caption, QString("Erro"));
        QCOMPARE(boxes.boxes()[0].text, QString("Não existem configurações definidas!"));
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Warning);
        QVERIFY(window.reStatus->toPlainText().isEmpty());
        QVERIFY(!window.Timer.isActive());
        for (const backup::THourSlot& slot : window.HourSlots)
            QVERIFY(!slot.Scheduled && slot.Hour == 0.0);

        window.show();
        // The close waits for the message loop, so the check polls until the window is hidden.
        QTRY_VERIFY(!window.isVisible());
    }
}

void BackupStartup::onlyTodaysFlagIsRead_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("Sunday") << QDate(2024, 3, 3) << "Domingo";
    QTest::newRow("Tuesday") << QDate(2024, 3, 5) << "Terça";
    QTest::newRow("Saturday") << QDate(2024, 3, 9) << "Sábado";
}

void BackupStartup::onlyTodaysFlagIsRead()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    const QStringList weekdays = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
    // Each weekday in turn is the only one set to 1; the timer must start only when that day is
    // the clock's day, so the flags of the other days are never read.
    for (const QString& flagged : weekdays) {
        QStringList settings;
        for (const QString& day : weekdays)
            settings << dword(day, day == flagged ? 1 : 0);
        testenv::WindowsRoot root;
        Hive{settings, hourValues({})}.writeTo(root);
        testenv::FixedClock clock(QDateTime(date, QTime(8, 0)));
        TFPrincipal window;
        QCOMPARE(window.Timer.isActive(), flagged == name);
    }
}

void BackupStartup::startLineFollowsTheRegionalTimeSeparator()
{
    // This locale uses "." as its time separator, so 08:05:09 comes out as 08.05.09 in the
    // start-up line.
    TESTENV_REQUIRE(std::setlocale(LC_TIME, "fi_FI.UTF-8"), "the fi_FI locale could not be made (localedef)");
    testenv::WindowsRoot root;
    Hive{QStringList{dword("Terça", 1)}, hourValues({})}.writeTo(root);
    testenv::FixedClock clock(backuptest::tuesdayAt(8, 5, 9));
    TFPrincipal window;
    QCOMPARE(window.reStatus->toPlainText(), QString("Gravolin inicializado às 08.05.09 horas\n"));
}

GRAVOLIN_WINDOW_TEST_MAIN(BackupStartup)
#include "tst_startup.moc"
