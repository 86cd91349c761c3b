// Gravolin as a whole process on an X display: the boxes a failed start
// shows, what closing them does, and the exit code.
#include "tests/backup/backupfixture.h"

#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

using backuptest::dword;
using backuptest::Hive;
using backuptest::hourValues;

namespace {

// Found by exact title to tell whether the main window was made.
const QString MainWindowTitle = "Gravolin - Sistema de Backup FireBird/InterBase";

QString program()
{
    // The built program under the build folder.
    return testenv::binaryDir() + "/bin/Gravolin";
}

// The windows of process pid with exactly that title.
QStringList windowsTitled(qint64 pid, const QString& title)
{
    QProcess search;
    // The title is anchored at both ends so only an exact match counts; xdotool prints one window
    // id per line.
    search.start("xdotool", {"search", "--all", "--pid", QString::number(pid), "--name", "^" + title + "$"});
    search.waitForFinished(5000);
    // No match prints nothing, which gives an empty list.
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The id of process pid's window with exactly that title, once there is
// one; empty when none came within ms.
QString waitForWindow(qint64 pid, const QString& title, int ms)
{
    // Polls every 100 ms; the deadline is checked after a search, so at least one search runs.
    const QDeadlineTimer deadline(ms);
    for (;;) {
        const QStringList ids = windowsTitled(pid, title);
        if (!ids.isEmpty())
            return ids.last();
        if (deadline.hasExpired())
            return QString();
        QThread::msleep(100);
    }
}

// Presses Return in the window, as the user closes a box.
void pressReturnIn(const QString& window)
{
    // --sync waits until the window has focus, so the Return goes to the box.
    QProcess::execute("xdotool", {"windowfocus", "--sync", window});
    QProcess::execute("xdotool", {"key", "--clearmodifiers", "Return"});
}

// sbSair: 45 x 45 at 678, 344 of the client area.
void clickExitButtonOf(const QString& window)
{
    // The middle of the button: 678 + 22 = 700 and 344 + 22 = 366.
    QProcess::execute("xdotool", {"mousemove", "--sync", "--window", window, "700", "366", "click", "1"});
}

}  // namespace

class GravolinProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void missingClientLibraryEndsTheStart();
    void missingSettingsEndTheProgram();
    void unreadableHourShowsTheErrorBoxAndTheWindowStays();
    void windowCarriesTheFormsClass();

private:
    void start(const QStringList& arguments = {});

    std::unique_ptr<testenv::WindowsRoot> root_;
    QString log_;
    std::unique_ptr<QProcess> gravolin_;
};

void GravolinProcess::initTestCase()
{
    REQUIRE_DISPLAY();
    QVERIFY2(QFileInfo::exists(program()), qPrintable(program()));
}

void GravolinProcess::init()
{
    root_ = std::make_unique<testenv::WindowsRoot>();
    log_ = root_->path() + "/boxes.log";
    gravolin_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child writes each box it shows to this log as title, kind and text, tab-separated, one
    // line per box.
    env.insert("PLATFORM_MESSAGE_LOG", log_);
    // Without it the child uses its default platform, the X display, whatever platform the test
    // process was given.
    env.remove("QT_QPA_PLATFORM");
    gravolin_->setProcessEnvironment(env);
    // The child's output goes to the test's own.
    gravolin_->setProcessChannelMode(QProcess::ForwardedChannels);
}

void GravolinProcess::cleanup()
{
    // A child left running by a failed test is killed before the next test.
    if (gravolin_->state() != QProcess::NotRunning) {
        gravolin_->kill();
        gravolin_->waitForFinished(5000);
    }
    gravolin_.reset();
    root_.reset();
}

void GravolinProcess::start(const QStringList& arguments)
{
    // With arguments, the first is the program to run, so a wrapper such as unshare can start
    // Gravolin.
    if (arguments.isEmpty())
        gravolin_->start(program(), {});
    else
        gravolin_->start(arguments.first(), arguments.mid(1));
    QVERIFY(gravolin_->waitForStarted());
}

void GravolinProcess::missingClientLibraryEndsTheStart()
{
    REQUIRE_ROOT("hiding the client library needs a private mount namespace (root)");
    // canonicalFilePath follows the link to the real file and is empty when it is missing.
    const QString library = QFileInfo("/usr/lib/x86_64-linux-gnu/libfbclient.so.2").canonicalFilePath();
    QVERIFY2(!library.isEmpty(), "the client library is not installed");
    backuptest::Hive{QStringList{dword("Terça", 1)}, hourValues({})}.writeTo(*root_);

    // In a private mount namespace /dev/null is bound over the library, $0, and then the program,
    // $1, runs, so only that process loses the library.
    start({"unshare", "-m", "sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$1\"", library, program()});
    QTRY_VERIFY_WITH_TIMEOUT(testenv::readText(log_).contains("Application Error"), 20000);
    // The message keeps a literal backslash-n between its two parts.
    QCOMPARE(testenv::readText(log_),
             QString("Application Error\tStop\tException EIBClientError in module Gravolin.\\n"
                     "InterBase library libfbclient.so.2 not found in the path. Please install "
                     "InterBase to use this functionality.\n"));
    const QString box = waitForWindow(gravolin_->processId(), "Application Error", 10000);
    QVERIFY(!box.isEmpty());
    QVERIFY(windowsTitled(gravolin_->processId(), MainWindowTitle).isEmpty());  // the window was not made

    pressReturnIn(box);
    QVERIFY(gravolin_->waitForFinished(10000));
    QCOMPARE(gravolin_->exitStatus(), QProcess::NormalExit);
    // Exit code 1 after the start fails, against 0 when the settings are missing.
    QCOMPARE(gravolin_->exitCode(), 1);
}

void GravolinProcess::missingSettingsEndTheProgram()
{
    // Neither weekdays nor hours are written.
    Hive{std::nullopt, std::nullopt}.writeTo(*root_);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(testenv::readText(log_).contains("Erro"), 20000);
    QCOMPARE(testenv::readText(log_), QString("Erro\tWarning\tNão existem configurações definidas!\n"));

    const QString box = waitForWindow(gravolin_->processId(), "Erro", 10000);
    QVERIFY(!box.isEmpty());
    pressReturnIn(box);
    // The window is shown as the message loop starts, and closes at once.
    QVERIFY(gravolin_->waitForFinished(10000));
    QCOMPARE(gravolin_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(gravolin_->exitCode(), 0);
}

void GravolinProcess::unreadableHourShowsTheErrorBoxAndTheWindowStays()
{
    QStringList hours = hourValues({2});
    // Removing entry 7 leaves no value for 07:00.
    hours.removeAt(7);
    // QDate::dayOfWeek gives 1 for Monday, so this list starts on Monday, and today's weekday is
    // the one turned on.
    const QString weekday = QStringList{"Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado",
                                        "Domingo"}[QDate::currentDate().dayOfWeek() - 1];
    Hive{QStringList{dword(weekday, 1)}, hours}.writeTo(*root_);
    start();

    // The application title comes from the executable's name.
    QTRY_VERIFY_WITH_TIMEOUT(testenv::readText(log_).contains("07:00"), 20000);
    QCOMPARE(testenv::readText(log_), QString("Gravolin\tStop\tFailed to get data for '07:00'\n"));
    const QString box = waitForWindow(gravolin_->processId(), "Gravolin", 10000);
    QVERIFY(!box.isEmpty());
    pressReturnIn(box);

    // After OK the window is shown and stays until the user closes it.
    const QString window = waitForWindow(gravolin_->processId(), MainWindowTitle, 10000);
    QVERIFY(!window.isEmpty());
    // Still running after half a second.
    QVERIFY(!gravolin_->waitForFinished(500));
    clickExitButtonOf(window);
    QVERIFY(gravolin_->waitForFinished(10000));
    QCOMPARE(gravolin_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(gravolin_->exitCode(), 0);
}

void GravolinProcess::windowCarriesTheFormsClass()
{
    // An empty weekday list and no hours still let the window come up.
    Hive{QStringList{}, std::nullopt}.writeTo(*root_);
    start();
    const QString window = waitForWindow(gravolin_->processId(), MainWindowTitle, 20000);
    QVERIFY(!window.isEmpty());
    QProcess xprop;
    xprop.start("xprop", {"-id", window, "WM_CLASS"});
    QVERIFY(xprop.waitForFinished(10000));
    // Both the instance and the class parts of WM_CLASS are TFPrincipal.
    QCOMPARE(xprop.readAllStandardOutput().trimmed(), QByteArray("WM_CLASS(STRING) = \"TFPrincipal\", \"TFPrincipal\""));
    clickExitButtonOf(window);
    QVERIFY(gravolin_->waitForFinished(10000));
}

QTEST_GUILESS_MAIN(GravolinProcess)
#include "tst_gravolin.moc"
