// The schedule timer's tick with a clock the test sets: which hour runs,
// how often, and what a done or a failed hour does at later ticks.
#include "backup/UPrincipal.h"
#include "platform/application.h"
#include "tests/backup/backupfixture.h"
#include "tests/support/fixedclock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <memory>
#include <optional>

using backup::TFPrincipal;
using backuptest::backupPlan;
using backuptest::countStatusLines;
using backuptest::text;

namespace {

// Each prefix is counted on its own, because a failed run can write a Finished line with no
// Started line before it (see failedHourIsRetriedWithinTheHour).
const QString Started = "Backup Iniciado às";
const QString Finished = "Backup Finalizado às";

}  // namespace

class BackupSchedule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unscheduledHourDoesNothing();
    void oneRunPerTick();
    void doneHourIsNotRunAgainOnLaterDays();
    void failedHourIsRetriedWithinTheHour();
    void settingsKeyMissingAtRunTimeIsAFailedRun();
    void regedit4PlanRunsOnItsDays_data();
    void regedit4PlanRunsOnItsDays();

private:
    // Writes the plan before the window is built, because the window reads the settings as it
    // starts. The clock is set to a Tuesday so that the start-up sees a planned day.
    std::unique_ptr<TFPrincipal> startWindow(const QSet<int>& hours, const QString& backupDir);
    void writePlan(const QSet<int>& hours, const QString& backupDir);
    QString backupDir() const { return folder_->path() + "/backups"; }
    QStringList backupFiles() const { return QDir(backupDir()).entryList(QDir::Files, QDir::Name); }
    // Moves the fixed clock first, then calls the timer's handler directly, so a test does not
    // wait ten seconds per tick.
    void tickAt(TFPrincipal& window, const QDateTime& moment);

    QString database_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<testenv::WindowsRoot> root_;
    // Empty until startWindow or a test sets it, and reset after each test, so each test starts on
    // its own clock.
    std::optional<testenv::FixedClock> clock_;
};

void BackupSchedule::initTestCase()
{
    // Without a server, database_ stays empty; every test that runs a backup calls REQUIRE_SERVER
    // and is skipped.
    if (testenv::serverAvailable())
        database_ = backuptest::createSuiteDatabase();
}

void BackupSchedule::init()
{
    folder_ = backuptest::passableTemporaryDir();
    root_ = std::make_unique<testenv::WindowsRoot>();
    backuptest::writeServiceSettings(*root_);
}

void BackupSchedule::cleanup()
{
    root_.reset();
    folder_.reset();
    clock_.reset();
}

void BackupSchedule::writePlan(const QSet<int>& hours, const QString& backupDir)
{
    backupPlan(hours, {text("BackupDir", backupDir), text("Base", database_)}).writeTo(*root_);
}

std::unique_ptr<TFPrincipal> BackupSchedule::startWindow(const QSet<int>& hours, const QString& backupDir)
{
    writePlan(hours, backupDir);
    clock_.emplace(backuptest::tuesdayAt(8, 0));
    return std::make_unique<TFPrincipal>();
}

void BackupSchedule::tickAt(TFPrincipal& window, const QDateTime& moment)
{
    clock_->set(moment);
    window.TimerTimer();
}

void BackupSchedule::unscheduledHourDoesNothing()
{
    auto window = startWindow({14}, backupDir());
    for (int hour : {0, 13, 15, 23})
        tickAt(*window, backuptest::tuesdayAt(hour, 30));
    QCOMPARE(countStatusLines(window->reStatus, Finished), 0);
    QVERIFY(window->Timer.isActive());
    // No run means the backup folder is never made.
    QVERIFY(!QDir(backupDir()).exists());
}

void BackupSchedule::oneRunPerTick()
{
    REQUIRE_SERVER();
    auto window = startWindow({14, 15}, backupDir());

    tickAt(*window, backuptest::tuesdayAt(14, 7));
    QCOMPARE(countStatusLines(window->reStatus, Started), 1);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 1);
    // The name is the date, then the minute, then the hour: 14:07 on 2024-03-05 gives
    // 202403050714.
    QCOMPARE(backupFiles(), QStringList{"202403050714.gbk"});
    QVERIFY(window->HourSlots[14].Done);
    QVERIFY(!window->HourSlots[15].Done);
    QVERIFY(window->Timer.isActive());

    // A second tick in the same hour finds slot 14 Done, so the Finished count stays at 1.
    tickAt(*window, backuptest::tuesdayAt(14, 8));
    QCOMPARE(countStatusLines(window->reStatus, Finished), 1);

    tickAt(*window, backuptest::tuesdayAt(15, 0, 5));
    QCOMPARE(countStatusLines(window->reStatus, Started), 2);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 2);
    // The tick at 15:00:05 gives minute 00 and hour 15, so the name is 202403050015, which sorts
    // before the 14:07 file.
    QCOMPARE(backupFiles(), QStringList({"202403050015.gbk", "202403050714.gbk"}));
    QVERIFY(window->HourSlots[15].Done);
}

void BackupSchedule::doneHourIsNotRunAgainOnLaterDays()
{
    REQUIRE_SERVER();
    auto window = startWindow({14}, backupDir());
    tickAt(*window, backuptest::tuesdayAt(14, 7));
    QVERIFY(window->HourSlots[14].Done);

    // The program left running: Wednesday, and Tuesday a week later.
    tickAt(*window, QDateTime(QDate(2024, 3, 6), QTime(14, 7)));
    // Done, once set, keeps hour 14 from running on Wednesday and on the next Tuesday alike, as
    // long as the window lives.
    tickAt(*window, QDateTime(QDate(2024, 3, 12), QTime(14, 30)));
    QCOMPARE(countStatusLines(window->reStatus, Finished), 1);
    QCOMPARE(backupFiles(), QStringList{"202403050714.gbk"});
}

void BackupSchedule::failedHourIsRetriedWithinTheHour()
{
    REQUIRE_SERVER();
    // An empty BackupDir makes every run fail: it writes a Finished line with no Started line and
    // leaves the slot not done.
    auto window = startWindow({14}, QString());

    tickAt(*window, backuptest::tuesdayAt(14, 7, 0));
    tickAt(*window, backuptest::tuesdayAt(14, 7, 10));
    // Both ticks fall within 14:07, so the failed hour is tried again at each tick of that hour.
    QCOMPARE(countStatusLines(window->reStatus, Started), 0);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 2);
    QVERIFY(!window->HourSlots[14].Done);
    QVERIFY(window->Timer.isActive());

    // Past the hour it is not made up.
    tickAt(*window, backuptest::tuesdayAt(15, 0, 0));
    // At 15:00 slot 14 is no longer due, so the count stays at 2.
    QCOMPARE(countStatusLines(window->reStatus, Finished), 2);

    // The settings are read at every run: once BackupDir is set, the hour
    // runs at its next tick, here on the next day.
    writePlan({14}, backupDir());
    tickAt(*window, QDateTime(QDate(2024, 3, 6), QTime(14, 0, 5)));
    QCOMPARE(countStatusLines(window->reStatus, Started), 1);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 3);
    QVERIFY(window->HourSlots[14].Done);
    // The run at 14:00:05 on 2024-03-06 gives minute 00 and hour 14, so the name is 202403060014.
    QCOMPARE(backupFiles(), QStringList{"202403060014.gbk"});
}

void BackupSchedule::settingsKeyMissingAtRunTimeIsAFailedRun()
{
    REQUIRE_SERVER();
    auto window = startWindow({14}, backupDir());
    // Removes the settings key after the window has started with it.
    backuptest::Hive{std::nullopt, std::nullopt}.writeTo(*root_);

    tickAt(*window, backuptest::tuesdayAt(14, 7));
    QVERIFY(!window->HourSlots[14].Done);
    QCOMPARE(countStatusLines(window->reStatus, Finished), 0);
    // The failure is found by the time of its tick, 14:07:00, and is written in place of a
    // Finished line.
    QCOMPARE(backuptest::failureReason(window->reStatus, "14:07:00"), QString("Não existem configurações definidas!"));
    QVERIFY(!QDir(backupDir()).exists());
    QVERIFY(window->Timer.isActive());

    // Not done, so the hour still runs once the settings are back.
    writePlan({14}, backupDir());
    tickAt(*window, backuptest::tuesdayAt(14, 8));
    QVERIFY(window->HourSlots[14].Done);
    // The retry at 14:08 names its file with minute 08 and hour 14.
    QCOMPARE(backupFiles(), QStringList{"202403050814.gbk"});
}

void BackupSchedule::regedit4PlanRunsOnItsDays_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("runs");
    QTest::newRow("Tuesday (Terça)") << QDate(2024, 3, 5) << true;
    QTest::newRow("Saturday (Sábado)") << QDate(2024, 3, 9) << true;
    QTest::newRow("Friday, not planned") << QDate(2024, 3, 8) << false;
}

void BackupSchedule::regedit4PlanRunsOnItsDays()
{
    REQUIRE_SERVER();
    QFETCH(QDate, day);
    QFETCH(bool, runs);
    // As regedit exports it: REGEDIT4, in the ANSI code page.
    const QString folder = folder_->path() + "/Cópias";
    backuptest::Hive hive{QStringList{backuptest::dword("Terça", 1), backuptest::dword("Sábado", 1),
                                      backuptest::dword("Sexta", 0), text("BackupDir", folder), text("Base", database_)},
                          backuptest::hourValues({14})};
    hive.regedit4 = true;
    QVERIFY(!hive.contents().contains("\xC3"));  // no UTF-8 in it
    hive.writeTo(*root_);
    // Start-up reads the flag of this day: Tuesday and Saturday are set to 1 and Friday to 0, so
    // the timer runs only on the first two.
    clock_.emplace(QDateTime(day, QTime(8, 0)));
    TFPrincipal window;
    QCOMPARE(window.Timer.isActive(), runs);

    tickAt(window, QDateTime(day, QTime(14, 7)));
    QCOMPARE(window.HourSlots[14].Done, runs);
    // The expected name follows the date-minute-hour pattern: 14:07 gives the suffix 0714.
    const QString file = QString("%1/%2.gbk").arg(folder, day.toString("yyyyMMdd") + "0714");
    QCOMPARE(QFileInfo::exists(file), runs);
}

GRAVOLIN_WINDOW_TEST_MAIN(BackupSchedule)
#include "tst_schedule.moc"
