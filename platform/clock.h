#pragma once
// The local clock, which tests can set, and the regional time formats.
#include <QDateTime>
#include <QString>

namespace platform {

QDateTime now();
// Tests: make now() return this fixed moment (an invalid value restores the
// real clock). Safe to call while other threads read the clock.
void setFixedNow(const QDateTime& moment);

// The regional long time format: the locale's time representation, as
// strftime("%X") gives it under the C library's current LC_TIME, without
// the time zone that some locales put before or after it.
QString longTimeString(const QTime& time);

// The regional time separator: the first character after the hour in the
// long time format (":" when the locale has none).
QChar timeSeparator();

// "hh:nn:ss" with the regional separator: two-digit 24-hour clock.
QString hhnnss(const QTime& time);

}  // namespace platform
