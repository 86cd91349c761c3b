/*
 * Builds the talk tests' environment: a suite database with six logged-in workstations and its
 * settings file, one chat window at a time listening on a free local port, and raw or recording
 * sockets that act as peers. TalkFixture owns the database, the box watcher and the window.
 * WindowTest makes one fixture for the whole run and opens a window before and closes it after
 * each test function. The header helpers format at FixedMoment, the time the fixture's clock
 * holds, so expected lines match what the window writes.
 */
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "chat/headers.h"
#include "platform/clock.h"
#include "tests/support/loopback.h"

#include <QApplication>
#include <QLineEdit>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <sys/socket.h>

#include <stdexcept>

namespace talktest {

const QDateTime FixedMoment(QDate(2024, 5, 6), QTime(14, 5, 9));

QString fixedTime()
{
    // The time goes through platform::longTimeString, so expected headers follow the regional time
    // format rather than a fixed hh:mm:ss.
    return platform::longTimeString(FixedMoment.time());
}

QString receivedHeader(const QString& user, const QString& hostName)
{
    return chat::receivedHeader(user, fixedTime(), hostName);
}

QString sentHeader(const QString& peer)
{
    return chat::sentHeader(peer, fixedTime());
}

// Throws when nothing accepts on the port, so a test fails at the connect rather than at a later
// send.
RawConnection::RawConnection(quint16 port) : fd_(loopback::connectTo(port))
{
    if (!fd_.valid())
        throw std::runtime_error("connect failed");
}

void RawConnection::send(const QByteArray& bytes)
{
    if (!loopback::sendAll(fd_.get(), bytes))
        throw std::runtime_error("send failed");
}

void RawConnection::close()
{
    // Shutting down the write side lets the receiver read the end of the stream before the
    // descriptor is released.
    if (fd_.valid())
        ::shutdown(fd_.get(), SHUT_WR);
    fd_.reset();
}

void sendRaw(quint16 port, const QByteArray& bytes)
{
    // The connection's destructor closes it when the function returns, which ends the stream for
    // the chat.
    RawConnection connection(port);
    connection.send(bytes);
}

TalkFixture::TalkFixture()
{
    using chattest::loggedUser;
    using chattest::stationRow;
    const QString host = QString::fromLocal8Bit(chattest::hostName());
    // Row 1 is this host with user EU; the others are the peers listed in the header, with users
    // ANA, NULL or empty.
    database_ = std::make_unique<chattest::SuiteDatabase>(
        stationRow(1, host, "S") + loggedUser(1, "EU", 1)
        + stationRow(2, "127.0.0.1", "S") + loggedUser(2, "ANA", 2)
        + stationRow(3, "127.0.0.2", "S") + loggedUser(3, QString(), 3)
        + stationRow(4, "127.0.0.3", "S") + loggedUser(4, QStringLiteral(""), 4)
        + stationRow(5, "CAIXA01", "S") + loggedUser(5, "ANA", 5)
        + stationRow(6, "CAIXA02", "S") + loggedUser(6, QStringLiteral(""), 6));
    database_->writeSettings(root_);
    boxes_ = std::make_unique<testenv::BoxWatcher>();
}

TalkFixture::~TalkFixture()
{
    closeWindow();
}

chat::TFChat* TalkFixture::openWindow(quint16 remotePort)
{
    // Any earlier window is closed first, so only one chat listens at a time.
    closeWindow();
    window_ = std::make_unique<chat::TFChat>();
    localPort_ = loopback::freePort();
    window_->edtLocalPort->setText(QString::number(localPort_));
    // A remote port of 0 is replaced by a free port on which nothing listens.
    window_->edtRemotePort->setText(QString::number(remotePort ? remotePort : loopback::freePort()));
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        throw std::runtime_error("the chat window was not shown");
    return window_.get();
}

void TalkFixture::closeWindow()
{
    // The helper window goes first, even when no chat window is open.
    elsewhere_.reset();
    if (!window_)
        return;
    window_->close();
    window_.reset();
    // SelectedMachine outlives the window, so it is cleared to keep one test's selection out of
    // the next.
    chat::SelectedMachine.clear();
}

QStringList TalkFixture::paneLines() const
{
    QStringList lines;
    const QTextDocument* document = window_->memRecv->document();
    // The loop stops before the last block, the empty one after the final line break; a document
    // with a single block yields no lines.
    for (QTextBlock line = document->begin(); line.isValid() && line.next().isValid(); line = line.next())
        lines << line.text();
    return lines;
}

void TalkFixture::activateChat()
{
    window_->activateWindow();
    QTRY_VERIFY(window_->isActiveWindow());
}

void TalkFixture::activateElsewhere()
{
    elsewhere_ = std::make_unique<QWidget>();
    elsewhere_->setWindowTitle("elsewhere");
    elsewhere_->resize(200, 100);
    elsewhere_->show();
    elsewhere_->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), elsewhere_.get());
}

WindowTest::WindowTest(const char* needsX) : needsX_(needsX) {}

WindowTest::~WindowTest() = default;

void WindowTest::initTestCase()
{
    // Only tests that passed a reason check for X11; the server is required by every test.
    if (needsX_)
        TESTENV_REQUIRE(testenv::onX11(), needsX_);
    REQUIRE_SERVER();
    // One fixture, and so one database, serves every test function of the run.
    fixture_ = std::make_unique<TalkFixture>();
}

void WindowTest::cleanupTestCase()
{
    fixture_.reset();
}

void WindowTest::init()
{
    window_ = fixture_->openWindow();
}

void WindowTest::cleanup()
{
    fixture_->closeWindow();
    // window_ pointed at the window closeWindow has just destroyed.
    window_ = nullptr;
}

QColor TalkFixture::paneLineColour(int line) const
{
    QTextCursor inside(window_->memRecv->document()->findBlockByNumber(line));
    // A cursor at the start of a block reports the format before it, so it steps one character in
    // to read the first character's colour.
    inside.movePosition(QTextCursor::NextCharacter);
    return inside.charFormat().foreground().color();
}

RecordingPeer::RecordingPeer()
{
    if (!server_.listen(QHostAddress::AnyIPv4, 0))
        throw std::runtime_error("the recording peer cannot listen");
}

RecordingPeer::Message RecordingPeer::nextMessage()
{
    Message message;
    // Returns an empty message when no connection arrives within 10 seconds.
    if (!server_.hasPendingConnections() && !server_.waitForNewConnection(10000))
        return message;
    std::unique_ptr<QTcpSocket> connection(server_.nextPendingConnection());
    // Reads until 10 seconds pass without data or the sender closes; the final readAll takes what
    // arrived along with the close.
    while (connection->waitForReadyRead(10000))
        message.bytes += connection->readAll();
    message.bytes += connection->readAll();
    // The error tells a close by the sender apart from a wait that ran out.
    message.closedBySender = connection->error() == QAbstractSocket::RemoteHostClosedError;
    return message;
}

bool RecordingPeer::anyConnection()
{
    // A zero wait checks only what has already arrived.
    return server_.hasPendingConnections() || server_.waitForNewConnection(0);
}

}  // namespace talktest
