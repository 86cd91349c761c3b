// Parlavox: the workstation chat of the Tarvino suite.
#include "chat/UChat.h"

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/messagebox.h"
#include "platform/windows.h"

#include <memory>

int main(int argc, char** argv)
{
    platform::Application app(argc, argv);

    // One chat per workstation: a second start brings the running one to
    // the front and ends.
    if (const platform::WindowHandle running = platform::findWindow(QString::fromLatin1(chat::TFChat::WindowClass),
                                                                    QString::fromLatin1(chat::TFChat::Caption))) {
        platform::setForegroundWindow(running);
        return 0;
    }

    platform::Application::setTitle(QString::fromLatin1(chat::TFChat::ApplicationTitle));

    std::unique_ptr<chat::TFChat> window;
    try {
        window = std::make_unique<chat::TFChat>();
    } catch (const platform::Exception& error) {
        platform::showApplicationError(QString::fromLatin1(error.kind()), QString::fromUtf8(error.what()));
        return 1;
    } catch (const std::exception& error) {
        platform::showApplicationError(QStringLiteral("Exception"), QString::fromUtf8(error.what()));
        return 1;
    }
    window->show();
    return app.exec();
}
