// Which hour slot a tick of the schedule timer runs.
#include "backup/hourplan.h"

#include <QtTest>

using backup::THourSlots;

namespace {

// A day's plan from one character per hour, "00:00" first: '.' not planned,
// 's' planned, 'd' planned and done, 'D' done but not planned.
THourSlots planOf(const QString& hours)
{
    THourSlots plan{};
    for (int hour = 0; hour < int(plan.size()); ++hour) {
        // Characters past the end of the string count as '.', so "" gives a day with nothing
        // planned and a 15-character string leaves hours 15 to 23 unplanned.
        const QChar c = hour < hours.size() ? hours.at(hour) : QChar('.');
        plan[hour].Hour = hour;
        // 'd' sets both flags while 'D' sets Done alone, so a slot can be done without being
        // planned.
        plan[hour].Scheduled = c == 's' || c == 'd';
        plan[hour].Done = c == 'd' || c == 'D';
    }
    return plan;
}

}  // namespace

class HourPlan : public QObject {
    Q_OBJECT
private slots:
    void dueSlot_data();
    void dueSlot();
};

void HourPlan::dueSlot_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("due");  // -1: none
    //                                   0         1         2
    //                                   012345678901234567890123
    QTest::newRow("nothing planned") << "" << 14 << -1;
    // The ruler above gives each character's hour: the 's' here is at index 14.
    QTest::newRow("the hour planned") << "..............s" << 14 << 14;
    QTest::newRow("another hour planned") << "..............s" << 13 << -1;
    QTest::newRow("the hour after a planned one") << "..............s" << 15 << -1;
    // A planned hour that is already done is not due again, even at its own hour.
    QTest::newRow("done: never again that day") << "..............d" << 14 << -1;
    QTest::newRow("done but not planned") << "..............D" << 14 << -1;
    QTest::newRow("one of several") << "s.......s.....s.s......s" << 16 << 16;
    QTest::newRow("midnight") << "s......................s" << 0 << 0;
    QTest::newRow("the last hour") << "s......................s" << 23 << 23;
    QTest::newRow("every hour planned, this one done") << "sssssssssdssssssssssssss" << 9 << -1;
    // Only the done slot 9 is blocked; its neighbour 10 is still due at its own hour.
    QTest::newRow("every hour planned, the one before done") << "sssssssssdssssssssssssss" << 10 << 10;
}

void HourPlan::dueSlot()
{
    QFETCH(QString, hours);
    QFETCH(int, hour);
    QFETCH(int, due);
    const std::optional<std::size_t> slot = backup::dueSlot(planOf(hours), hour);
    // An empty result means no slot is due, and it is mapped to -1 to match the "due" column.
    QCOMPARE(slot ? int(*slot) : -1, due);
}

QTEST_GUILESS_MAIN(HourPlan)
#include "tst_hourplan.moc"
