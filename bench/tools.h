#pragma once
// The Firebird command-line tools that the benchmarks run as anchors and
// for their data: isql-fb and gbak, as SYSDBA on the benchmark's server.
#include <QString>
#include <QStringList>

namespace bench {

struct ToolRun {
    int exitCode = -1;
    double ms = 0;   // wall time from start to exit
    QString output;  // standard output, unless it went to a file
    QString errors;  // standard error
};

// Runs a tool to its end, with no time limit: the tool's own speed is what
// is being measured. ISC_USER and ISC_PASSWORD are taken out of its
// environment, so the credentials given are the ones used. Standard output
// goes to outputFile when one is named.
ToolRun runTool(const QString& program, const QStringList& arguments, const QString& input = {},
                const QString& outputFile = {});

// "-user SYSDBA -password <the server's password>".
QStringList credentials();

}  // namespace bench
