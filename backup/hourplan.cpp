/*
 * Picks the slot a timer tick should run, and maps weekdays and hours to the registry value names
 * that the start-up reads.
 */
#include "backup/hourplan.h"

namespace backup {

std::optional<std::size_t> dueSlot(const THourSlots& plan, int hour)
{
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].Scheduled && !plan[i].Done && plan[i].Hour == hour)
            return i;
    return std::nullopt;
}

// Sunday, 7 in Qt, gives 7 % 7 + 1 = 1; Monday gives 2.
int weekdayIndex(const QDate& date)
{
    // Qt counts Monday as 1 and Sunday as 7.
    return date.dayOfWeek() % 7 + 1;
}

QString weekdayValueName(int weekday)
{
    return QString::fromUtf8(WeekdayNames.at(weekday - 1));
}

QString hourValueName(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

}  // namespace backup
