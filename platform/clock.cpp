#include "platform/clock.h"

#include <QRegularExpression>
#include <ctime>
#include <cwchar>
#include <langinfo.h>
#include <mutex>

namespace platform {

namespace {

std::mutex fixedNowMutex;
QDateTime fixedNow;  // guarded by fixedNowMutex; invalid: the real clock

// The locale's %X picture with any time zone conversion taken out: the
// programs show the time of day alone.
QString timeFormatWithoutZone()
{
    static const QRegularExpression zone(QStringLiteral("\\s*%[zZ]\\s*"));
    // The wide form of T_FMT, which %X stands for, so that no character set
    // conversion is needed.
    const auto* format = reinterpret_cast<const wchar_t*>(::nl_langinfo(_NL_WT_FMT));
    return QString::fromWCharArray(format).replace(zone, QStringLiteral(" ")).trimmed();
}

}  // namespace

QDateTime now()
{
    {
        const std::lock_guard lock(fixedNowMutex);
        if (fixedNow.isValid())
            return fixedNow;
    }
    return QDateTime::currentDateTime();
}

void setFixedNow(const QDateTime& moment)
{
    const std::lock_guard lock(fixedNowMutex);
    fixedNow = moment;
}

QString longTimeString(const QTime& time)
{
    std::tm moment{};
    moment.tm_hour = time.hour();
    moment.tm_min = time.minute();
    moment.tm_sec = time.second();
    moment.tm_mday = 1;
    moment.tm_isdst = -1;

    const std::wstring format = timeFormatWithoutZone().toStdWString();
    wchar_t buffer[256];
    const std::size_t size = std::wcsftime(buffer, std::size(buffer), format.c_str(), &moment);
    return QString::fromWCharArray(buffer, static_cast<qsizetype>(size));
}

QChar timeSeparator()
{
    const QString sample = longTimeString(QTime(13, 24, 35));
    qsizetype i = 0;
    while (i < sample.size() && !sample[i].isDigit())
        ++i;
    while (i < sample.size() && sample[i].isDigit())
        ++i;
    return i < sample.size() ? sample[i] : QLatin1Char(':');
}

QString hhnnss(const QTime& time)
{
    const QChar separator = timeSeparator();
    const auto twoDigits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return twoDigits(time.hour()) + separator + twoDigits(time.minute()) + separator + twoDigits(time.second());
}

}  // namespace platform
