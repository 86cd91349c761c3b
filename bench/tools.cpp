/*
 * Runs a command-line tool to its end, timing it and collecting its exit code, output and errors;
 * credentials() gives the login arguments to pass to it.
 */
#include "bench/tools.h"

#include "bench/measure.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QProcess>

namespace bench {

ToolRun runTool(const QString& program, const QStringList& arguments, const QString& input, const QString& outputFile)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ISC_USER"));
    environment.remove(QStringLiteral("ISC_PASSWORD"));
    process.setProcessEnvironment(environment);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    // Without input, standard input is the null device, so a tool that reads it gets end of file
    // at once.
    if (input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());

    ToolRun run;
    QElapsedTimer clock;
    // The clock starts before start(), so ms includes the time taken to launch the process.
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted())
        fail(program + QStringLiteral(" cannot be started"));
    if (!input.isEmpty()) {
        process.write(input.toUtf8());
        process.closeWriteChannel();
    }
    process.waitForFinished(-1);
    run.ms = clock.nsecsElapsed() / 1e6;
    // A crashed process gives -1, whatever exit code it left behind.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList credentials()
{
    return {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"), testenv::serverPassword()};
}

}  // namespace bench
