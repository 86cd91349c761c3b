// Receiving: the accept handler reads one message on a worker thread of the
// listener; a display thread hands it to the main thread, which shows it.
#include "chat/UChat.h"
#include "chat/headers.h"
#include "chat/pane.h"

#include "platform/clock.h"
#include "platform/text.h"

#include <QApplication>
#include <QTextEdit>
#include <memory>
#include <system_error>

#include <pthread.h>

namespace chat {

static_assert(TFChat::ReceivedTextLimit < PaneTextLimit, "a received message fits in the pane, its header included");

TClientDataThread::TClientDataThread(DisplayThreads::Place place, QStringList buffer, QTextEdit* target)
    : Buffer(std::move(buffer)), Target(target), place_(std::move(place))
{
}

void TClientDataThread::Start(DisplayThreads::Place place, QStringList buffer, QTextEdit* target)
{
    // Owned here until the thread runs, and by the thread from then on.
    std::unique_ptr<TClientDataThread> display(new TClientDataThread(std::move(place), std::move(buffer), target));
    pthread_attr_t attributes;
    int failure = pthread_attr_init(&attributes);
    if (failure == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, StackSize);
        pthread_t thread;
        failure = pthread_create(&thread, &attributes, &TClientDataThread::threadMain, display.get());
        pthread_attr_destroy(&attributes);
    }
    if (failure != 0)
        throw std::system_error(failure, std::generic_category(), "display thread");
    display.release();
}

void* TClientDataThread::threadMain(void* self)
{
    std::unique_ptr<TClientDataThread> display(static_cast<TClientDataThread*>(self));
    display->Execute();
    return nullptr;
}

void TClientDataThread::Execute()
{
    // The call runs only while the window is there: the window drops the
    // calls still queued before it goes, and this thread's wait then ends.
    place_.runOnMainThread([this] {
        if (Target && FChat)
            FChat->DeliverLines(&Buffer);
    });
}

void TFChat::TcpServer1Accept(platform::ClientSocket& clientSocket)
{
    // Taken before reading, so that what waits for the main thread is
    // bounded whatever the senders do; none once the window is closing.
    std::optional<DisplayThreads::Place> place = displayThreads_.takePlace();
    if (!place)
        return;
    QStringList buffer;
    // Each line costs its characters and its line break; the line that
    // reaches the bound is cut there, and nothing after it is read.
    qsizetype room = ReceivedTextLimit;
    while (room > 1 && buffer.size() < ReceivedLineLimit) {
        const QByteArray line = clientSocket.receiveLine(room - 1);
        if (line.isEmpty())
            break;
        buffer.append(platform::fromCp1252(line));
        room -= line.size() + 1;
    }
    TClientDataThread::Start(std::move(*place), std::move(buffer), memRecv);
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
            // the sender is not in the list, so then no user is shown; nor
            // when the list cannot be searched (it is closed while the
            // database is away), which must not cost the message.
            QString user;
            try {
                if (LocateMachine(platform::toCp1252(hostName)))
                    user = QUsuariosLogadosUSUARIO().asString();
            } catch (...) {
            }
            buffer->front() = receivedHeader(user, platform::longTimeString(platform::now().time()), hostName);
        }
        appendReceivedLines(*buffer);
        UpdateView();
        if (!wasActive)
            StartFlashing();
    } catch (...) {
    }
}

}  // namespace chat
