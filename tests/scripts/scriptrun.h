#pragma once
// Running a script or a program of the build to its end, as the script
// tests do.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace scripttest {

struct Run {
    int exitCode = -1;  // -1: it crashed, or did not end within two minutes
    QString output;     // standard output and errors, as they came
};

inline Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
               const QByteArray& input = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

}  // namespace scripttest
