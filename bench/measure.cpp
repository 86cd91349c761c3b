/*
 * Helpers every benchmark shares: medians and maxima of samples, fields read from /proc status
 * files, and number formatting for the ROW and NOTE lines on standard output, with progress and
 * failures on standard error. It also holds the "--name value" parser and the alternation of ours
 * and the anchor across rounds.
 */
#include "bench/measure.h"

#include "tests/support/testenv.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

double median(std::vector<double> values)
{
    // An empty sample gives 0 rather than reading outside the vector.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Values {1,3,2,5} sort to 1,2,3,5, so middle is 2 and the even case averages 2 and 3 to give
    // 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

namespace {

// The number after "<key>:" in /proc/<pid>/status.
long statusField(long pid, const char* key)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has gone, or a key that is absent, gives 0.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toLong();
    }
    return 0;
}

QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

int decimalsFor(double value)
{
    const double magnitude = value < 0 ? -value : value;
    // 123.4 prints as "123", 12.34 as "12.3", 1.234 as "1.23" and 0.1234 as "0.123".
    return magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 3;
}

}  // namespace

long residentKiB(long pid) { return statusField(pid, "VmRSS"); }

long peakResidentKiB(long pid) { return statusField(pid, "VmHWM"); }

int threadCount(long pid) { return int(statusField(pid, "Threads")); }

QString milliseconds(double ms) { return number(ms, decimalsFor(ms)) + QStringLiteral(" ms"); }

QString seconds(double s) { return number(s, decimalsFor(s)) + QStringLiteral(" s"); }

// 1536 KiB prints as "1.5 MiB".
QString mebibytes(long kib) { return number(kib / 1024.0, 1) + QStringLiteral(" MiB"); }

QString perSecond(double rate) { return number(rate, 0) + QStringLiteral("/s"); }

QString ratio(double ours, double anchor)
{
    if (anchor == 0)
        return QStringLiteral("-");
    // Three significant digits, however far apart the two are.
    const double value = ours / anchor;
    // 'g' keeps three significant digits (1.2345 gives "1.23"), but at 1234 it would switch to
    // "1.23e+03", so values from 100 up are printed fixed with no decimals.
    return (value >= 100 ? QString::number(value, 'f', 0) : QString::number(value, 'g', 3)) + QStringLiteral("x");
}

void row(const QString& figure, const QString& ours, const QString& anchor, const QString& ratioText)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\n", qPrintable(figure), qPrintable(ours), qPrintable(anchor),
                qPrintable(ratioText));
    // Flushing hands scripts/bench each line as soon as it is written, not when a buffer fills.
    std::fflush(stdout);
}

void note(const QString& text)
{
    std::printf("NOTE\t%s\n", qPrintable(text));
    std::fflush(stdout);
}

void progress(const QString& text) { std::fprintf(stderr, "bench: %s\n", qPrintable(text)); }

void fail(const QString& message)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(message));
    std::exit(1);
}

void readOptions(const QStringList& arguments, std::initializer_list<std::pair<const char*, int*>> options)
{
    // Pairs are read at fixed positions (1 and 2, then 3 and 4), after the program name. A value
    // that is not an integer sets 0.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        for (const auto& [name, value] : options) {
            if (arguments[i] == QLatin1String(name))
                *value = arguments[i + 1].toInt();
        }
    }
}

void alternate(int rounds, const std::function<void(int round)>& ours, const std::function<void(int round)>& anchor,
               const std::function<void(int round)>& afterRound)
{
    for (int round = 0; round < rounds; ++round) {
        // Round 0 runs ours then the anchor, and round 1 runs the anchor then ours.
        for (int turn = 0; turn < 2; ++turn)
            ((round + turn) % 2 == 0 ? ours : anchor)(round);
        if (afterRound)
            afterRound(round);
    }
}

void requireServer()
{
    if (!testenv::serverAvailable())
        fail(QStringLiteral("no Firebird server (run scripts/bench)"));
}

}  // namespace bench
