#pragma once
// What every benchmark program shares: the clock, medians, resident memory
// from /proc, and the rows of the table that scripts/bench prints.
#include "bench/monotonic.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace bench {

double median(std::vector<double> values);
double maximum(const std::vector<double>& values);

// VmRSS of a process in KiB (0 when it has gone); 0 is this process.
long residentKiB(long pid = 0);
// VmHWM: the most a process has been resident so far, in KiB.
long peakResidentKiB(long pid = 0);
// The number of threads of a process; 0 is this process.
int threadCount(long pid = 0);

QString milliseconds(double ms);  // "12.3 ms" with sensible precision
QString seconds(double s);
QString mebibytes(long kib);
QString perSecond(double rate);
// ours / anchor as "1.23x"; "-" when the anchor is 0.
QString ratio(double ours, double anchor);

// One row of the table: figure, ours, anchor, ratio. The line goes to
// standard output, tab-separated behind "ROW", for scripts/bench to collect.
void row(const QString& figure, const QString& ours, const QString& anchor, const QString& ratioText);
// A line of explanation printed under the table.
void note(const QString& text);
// A progress line on standard error.
void progress(const QString& text);

// "--name value" pairs of the command line into the integers they name;
// names not listed are passed over.
void readOptions(const QStringList& arguments, std::initializer_list<std::pair<const char*, int*>> options);

// Runs ours and the anchor once in each of so many rounds, the one that
// goes first alternating, so that neither always finds the server's and
// the system's caches warmed by the other; afterRound after each round.
// Each is given the round's number, from 0.
void alternate(int rounds, const std::function<void(int round)>& ours, const std::function<void(int round)>& anchor,
               const std::function<void(int round)>& afterRound = {});

// Fails the benchmark unless scripts/bench started its Firebird server.
void requireServer();

// Fails the benchmark with a message (exit status 1).
[[noreturn]] void fail(const QString& message);

}  // namespace bench
