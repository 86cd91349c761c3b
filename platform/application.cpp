#include "platform/application.h"

#include "platform/errors.h"
#include "platform/messagebox.h"
#include "platform/process.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <csignal>
#include <optional>

namespace platform {

namespace {

std::optional<QString>& storedTitle()
{
    static std::optional<QString> title;
    return title;
}

int errorBoxesOpen = 0;

}  // namespace

namespace {

// A program stopped from outside ends at once, as on Windows. The database
// client library installs its own handlers for these signals on first use,
// which only drop its attachments; it calls the handler that was there
// before it, so one installed first still ends the program.
void endOnSignal(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, endOnSignal);
}

QString Application::title()
{
    const std::optional<QString>& title = storedTitle();
    return title ? *title : titleFromExecutable(platform::executablePath());
}

void Application::setTitle(const QString& title)
{
    // Kept apart from applicationDisplayName on purpose: Qt appends that name
    // to every window title, which would change the titles that other
    // programs search for.
    storedTitle() = title;
}

QString Application::titleFromExecutable(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    std::exception_ptr error;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        error = std::current_exception();
    }
    // The box runs its own message loop, so it is shown after the handler
    // has been left rather than inside it.
    handleException(error);
    return false;
}

bool Application::guarded(const std::function<void()>& fn)
{
    std::exception_ptr error;
    try {
        fn();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    handleException(error);
    return false;
}

void Application::handleException(std::exception_ptr error)
{
    if (!error)
        return;
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Abort&) {
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown exception");
    }
    ++errorBoxesOpen;
    const auto closed = qScopeGuard([] { --errorBoxesOpen; });
    showErrorBox(message);
}

bool Application::errorBoxOpen()
{
    return errorBoxesOpen > 0;
}

}  // namespace platform
