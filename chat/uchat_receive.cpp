// Receiving: the accept handler reads one message on a worker thread of the
// listener; a display thread hands it to the main thread, which shows it.
#include "chat/UChat.h"

#include "platform/clock.h"
#include "platform/text.h"

#include <QApplication>
#include <QTextEdit>
#include <memory>
#include <system_error>

#include <pthread.h>

namespace chat {

TClientDataThread::TClientDataThread(bool createSuspended)
{
    if (!createSuspended)
        Start();
}

void TClientDataThread::Start()
{
    pthread_attr_t attributes;
    int failure = pthread_attr_init(&attributes);
    if (failure == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, StackSize);
        pthread_t thread;
        failure = pthread_create(&thread, &attributes, &TClientDataThread::threadMain, this);
        pthread_attr_destroy(&attributes);
    }
    if (failure != 0)
        throw std::system_error(failure, std::generic_category(), "display thread");
}

void* TClientDataThread::threadMain(void* self)
{
    auto* display = static_cast<TClientDataThread*>(self);
    display->Execute();
    delete display;
    return nullptr;
}

void TClientDataThread::Execute()
{
    // Queued on the application object, which outlives the window: a
    // delivery that comes due after the window has gone is dropped there.
    // A call still queued when the application goes is let go unrun.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [this] {
            if (Target && FChat)
                FChat->DeliverLines(&Buffer);
        },
        Qt::BlockingQueuedConnection);
}

void TFChat::TcpServer1Accept(platform::ClientSocket& clientSocket)
{
    auto display = std::make_unique<TClientDataThread>(true);
    display->Target = memRecv;
    for (QByteArray line = clientSocket.receiveLine(); !line.isEmpty(); line = clientSocket.receiveLine())
        display->Buffer.append(platform::fromCp1252(line));
    display->Start();
    display.release();
}

bool TFChat::isActiveChatWindow() const
{
    return QApplication::activeWindow() == this;
}

void TFChat::DeliverLines(QStringList* buffer)
{
    // A failing delivery is shown to no one: the rest of it is skipped.
    try {
        const bool wasActive = isActiveChatWindow();
        if (!buffer->isEmpty()) {
            const QString hostName = buffer->front();
            // The current row's user would name some other workstation when
            // the sender is not in the list, so then no user is shown.
            const QString user = LocateMachine(platform::toCp1252(hostName)) ? QUsuariosLogadosUSUARIO().asString()
                                                                              : QString();
            buffer->front() = user + QStringLiteral(" -> ") + QStringLiteral("-")
                              + platform::longTimeString(platform::now().time()) + QStringLiteral(" - ") + hostName;
        }
        appendReceivedLines(*buffer);
        UpdateView();
        if (!wasActive)
            StartFlashing();
    } catch (...) {
    }
}

}  // namespace chat
