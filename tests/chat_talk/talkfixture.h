#pragma once
// A real chat window on a suite database of its own, with free ports, the
// workstations the talk tests use, and peers on real sockets.
#include "tests/chat/chatfixture.h"
#include "tests/support/boxwatcher.h"
#include "tests/support/fixedclock.h"
#include "platform/socketfd.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QObject>
#include <QTcpServer>
#include <memory>

class QWidget;

namespace chat {
class TFChat;
}

namespace talktest {

// Workstations of the list (all with their chat open):
//   own host name  user "EU"
//   "127.0.0.1"    user "ANA"     (a peer that a test can listen for)
//   "127.0.0.2"    user NULL
//   "127.0.0.3"    user ""        (empty, not NULL)
//   "CAIXA01"      user "ANA"     (senders of received messages)
//   "CAIXA02"      user ""
extern const QDateTime FixedMoment;  // 14:05:09
QString fixedTime();                 // FixedMoment's time, as headers show it
// The header lines the pane shows at FixedMoment: above a received
// message's lines, and above the echo of a message sent to peer.
QString receivedHeader(const QString& user, const QString& hostName);
QString sentHeader(const QString& peer);

// A plain blocking connection to a local port.
class RawConnection {
public:
    explicit RawConnection(quint16 port);
    ~RawConnection() { close(); }
    RawConnection(RawConnection&&) noexcept = default;
    void send(const QByteArray& bytes);
    // Ends the stream on this side, then lets the descriptor go.
    void close();

private:
    platform::SocketFd fd_;
};

// Writes bytes on a new connection to the local port, then closes it.
void sendRaw(quint16 port, const QByteArray& bytes);

// The database, the settings file and one chat window at a time.
class TalkFixture {
public:
    TalkFixture();
    ~TalkFixture();

    // Makes and shows the chat window: it listens on a free port and sends
    // to remotePort (a port on which nothing listens when 0).
    chat::TFChat* openWindow(quint16 remotePort = 0);
    void closeWindow();
    chat::TFChat* window() const { return window_.get(); }
    quint16 localPort() const { return localPort_; }

    const chattest::SuiteDatabase& database() const { return *database_; }
    testenv::BoxWatcher& boxes() { return *boxes_; }

    // The pane's lines (its text ends with a line break, which makes no line).
    QStringList paneLines() const;
    // The colour a line of the pane is written in (its first character's).
    QColor paneLineColour(int line) const;

    // The chat window takes the activation.
    void activateChat();
    // Another top-level window of the program takes the activation, as when
    // the user works elsewhere; it goes with the chat window.
    void activateElsewhere();

private:
    // First, so that it holds FixedMoment until the window has gone.
    testenv::FixedClock clock_{FixedMoment};
    testenv::WindowsRoot root_;
    std::unique_ptr<chattest::SuiteDatabase> database_;
    std::unique_ptr<testenv::BoxWatcher> boxes_;
    std::unique_ptr<chat::TFChat> window_;
    std::unique_ptr<QWidget> elsewhere_;
    quint16 localPort_ = 0;
};

// A test object whose test functions each get a chat window of their own,
// opened before and closed after each one, on one fixture for the whole run.
// A test class derives from it and declares only its test functions: QtTest
// finds initTestCase, init, cleanup and cleanupTestCase here.
class WindowTest : public QObject {
    Q_OBJECT

protected:
    // needsX: why the test needs Qt to draw on an X server, for tests that
    // read the window system back; null for those that do not.
    explicit WindowTest(const char* needsX = nullptr);
    ~WindowTest() override;

    std::unique_ptr<TalkFixture> fixture_;
    chat::TFChat* window_ = nullptr;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

private:
    const char* needsX_;
};

// A peer's listener that records what each connection brought.
class RecordingPeer {
public:
    RecordingPeer();
    quint16 port() const { return server_.serverPort(); }

    struct Message {
        QByteArray bytes;
        bool closedBySender = false;
    };
    // The next connection, read until the sender closes it.
    Message nextMessage();
    // Whether a connection came in (the sender has already returned).
    bool anyConnection();

private:
    QTcpServer server_;
};

}  // namespace talktest
