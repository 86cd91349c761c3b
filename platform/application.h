#pragma once
// The program's application object and its default error handling: an
// exception that leaves a handler on the main thread is shown in the error
// box and the program goes on with the next message.
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // The application title: the caption of the error box and of the
    // program's message boxes. It is not the caption of any window: the
    // windows keep their own titles, so that they can be found by them.
    static QString title();
    static void setTitle(const QString& title);
    // Without a title set: the executable's name without its folder and
    // without everything from its first dot on, the first letter unchanged
    // and every other letter in lower case.
    static QString titleFromExecutable(const QString& executablePath);

    // Exceptions are caught here only for events of the main thread; an
    // exception on another thread is not handled by the application.
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs fn; an exception leaving it is handled as the default error
    // handling does (Abort silently, anything else in the error box).
    // Returns true when fn completed.
    static bool guarded(const std::function<void()>& fn);

    // Whether the default error handling's box is open. Its message loop
    // still runs timers, whose handlers can ask this so that their own
    // failures do not stack a second box on the first.
    static bool errorBoxOpen();

private:
    static void handleException(std::exception_ptr error);
};

}  // namespace platform
