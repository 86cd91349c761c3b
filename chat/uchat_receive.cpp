// Receiving: the accept handler reads one message on a worker thread of the
// listener; a display thread hands it to the main thread, which shows it.
#include "chat/UChat.h"

#include "platform/clock.h"
#include "platform/text.h"

#include <QApplication>
#include <QTextEdit>
#include <memory>

namespace chat {

TClientDataThread::TClientDataThread(bool createSuspended) : Buffer(new QStringList)
{
    // The thread frees itself once it has ended. It is made on a worker of
    // the listener, which runs no event loop, so the deletion is left to the
    // main thread's.
    moveToThread(QCoreApplication::instance()->thread());
    setStackSize(StackSize);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!createSuspended)
        Start();
}

TClientDataThread::~TClientDataThread()
{
    wait();
    delete Buffer;
}

void TClientDataThread::Start()
{
    start();
}

void TClientDataThread::run()
{
    // Queued on the application object, which outlives the window: a
    // delivery that comes due after the window has gone is dropped there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this] {
            if (Target && FChat)
                FChat->DeliverLines(Buffer);
        },
        Qt::BlockingQueuedConnection);
}

void TFChat::TcpServer1Accept(platform::ClientSocket& clientSocket)
{
    auto display = std::make_unique<TClientDataThread>(true);
    display->Target = memRecv;
    for (QByteArray line = clientSocket.receiveLine(); !line.isEmpty(); line = clientSocket.receiveLine())
        display->Buffer->append(platform::fromCp1252(line));
    display.release()->Start();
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
