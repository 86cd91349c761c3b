#pragma once
// The day's backup plan: one slot for each whole hour, and the registry
// names under which the weekday and hour flags are stored.
#include <QDate>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>

namespace backup {

struct THourSlot {
    double Hour = 0.0;       // the slot's own index, compared with the clock's hour
    bool Done = false;       // the last run in this hour succeeded; never reset
    bool Scheduled = false;  // the hour's registry flag
};

using THourSlots = std::array<THourSlot, 24>;

// Registry value names of the weekday flags, Sunday first (UTF-8 here; the
// registry holds them in code page 1252).
inline constexpr std::array<const char*, 7> WeekdayNames = {
    "Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};

// The slot a tick in that hour of the clock runs: the first one planned for
// the hour that has not been done.
std::optional<std::size_t> dueSlot(const THourSlots& plan, int hour);

// 1 for Sunday up to 7 for Saturday.
int weekdayIndex(const QDate& date);
// The value name of that weekday's flag; weekday is 1 (Sunday) to 7.
QString weekdayValueName(int weekday);
// "07:00" for 7: the value name of the hour's flag.
QString hourValueName(int hour);

}  // namespace backup
