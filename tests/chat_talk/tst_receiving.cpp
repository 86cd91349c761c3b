// Receiving messages over real connections to the chat's listener: what the
// pane shows, the header, flashing and focus, and senders that misbehave.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "chat/pane.h"
#include "platform/listener.h"
#include "platform/text.h"
#include "platform/windows.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <sys/resource.h>

#include <QDir>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

using talktest::RawConnection;
using talktest::receivedHeader;

class ReceivingTest : public talktest::WindowTest {
    Q_OBJECT

private slots:
    void messageOverTheWire_data();
    void messageOverTheWire();
    void activeWindowDoesNotFlash();
    void inactiveWindowFlashesAfterTheDelivery();
    void lookUpMovesTheListNotThePeer();
    void twoMessagesAtOnceStayWhole();
    void messageBehindTenIdleConnections();
    void burstWhileTheMainThreadIsBusy();
    void messagesThatWaitedForAPlaceAreReadWhole();
    void closingWhileMessagesWait();

private:
    // Every line sent was shown once, each as a message of its own from
    // CAIXA01's user, in whatever order.
    void verifyEachShownOnce(const std::set<QString>& sent);
    // Sleeps, the main thread showing nothing meanwhile, until every display
    // thread's place is taken.
    void waitUntilEveryPlaceIsTaken();
};

void ReceivingTest::waitUntilEveryPlaceIsTaken()
{
    for (int tries = 0; tries < 1000 && window_->displayThreadCount() < chat::DisplayThreads::MaxAlive; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QCOMPARE(window_->displayThreadCount(), chat::DisplayThreads::MaxAlive);
}

void ReceivingTest::verifyEachShownOnce(const std::set<QString>& sent)
{
    QTRY_COMPARE_WITH_TIMEOUT(fixture_->paneLines().size(), 2 * qsizetype(sent.size()), 30000);
    const QStringList lines = fixture_->paneLines();
    std::set<QString> shown;
    for (int i = 0; i < lines.size(); i += 2) {
        QCOMPARE(lines[i], receivedHeader("ANA", "CAIXA01"));
        shown.insert(lines[i + 1]);
    }
    QVERIFY(shown == sent);
}

void ReceivingTest::messageOverTheWire_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("nothing, then the close") << QByteArray() << QStringList{};
    QTest::newRow("CR LF at once") << QByteArray("\r\nCAIXA01\r\noi\r\n") << QStringList{};
    QTest::newRow("host-name line alone") << QByteArray("CAIXA01\r\n") << QStringList{receivedHeader("ANA", "CAIXA01")};
    QTest::newRow("an empty line ends the message")
        << QByteArray("CAIXA01\r\num\r\ndois\r\n\r\ntres\r\n")
        << QStringList{receivedHeader("ANA", "CAIXA01"), "um", "dois"};
    // Only CR LF ends a line: a lone CR or LF at the start of a line does
    // not make it an empty line that would end the message. The pane shows
    // them as line breaks.
    QTest::newRow("lone CR and lone LF stay in the line")
        << QByteArray("CAIXA01\r\na\rb\r\n\nc\r\n\rd\r\nfim\r\n")
        << QStringList{receivedHeader("ANA", "CAIXA01"), "a", "b", "", "c", "", "d", "fim"};
    QTest::newRow("no final CR LF") << QByteArray("CAIXA01\r\num\r\nultima")
                                    << QStringList{receivedHeader("ANA", "CAIXA01"), "um", "ultima"};
    QTest::newRow("code page 1252") << QByteArray("CAIXA01\r\n\xC1gua \x80 5\r\n")
                                    << QStringList{receivedHeader("ANA", "CAIXA01"), "Água € 5"};
    QTest::newRow("sender with an empty user") << QByteArray("CAIXA02\r\noi\r\n")
                                               << QStringList{receivedHeader("", "CAIXA02"), "oi"};
    QTest::newRow("sender not in the list: no user")
        << QByteArray("CAIXA77\r\noi\r\n") << QStringList{receivedHeader("", "CAIXA77"), "oi"};
}

void ReceivingTest::messageOverTheWire()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);

    fixture_->activateElsewhere();
    const QStringList before = fixture_->paneLines();
    talktest::sendRaw(fixture_->localPort(), bytes);
    // Every delivery, one with no line too, ends by starting to flash here.
    QTRY_VERIFY(window_->TimePisca.isActive());

    const QStringList after = fixture_->paneLines();
    QCOMPARE(after.mid(0, before.size()), before);
    QCOMPARE(after.mid(before.size()), shown);
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(fixture_->paneLineColour(int(before.size()) + i), chat::colorFromTColor(chat::clBlue));
}

void ReceivingTest::activeWindowDoesNotFlash()
{
    fixture_->activateChat();
    window_->GridMaquinas->setFocus();

    talktest::sendRaw(fixture_->localPort(), platform::toCp1252("CAIXA01\r\nvocê está aí?\r\n"));
    QTRY_COMPARE(fixture_->paneLines(), (QStringList{receivedHeader("ANA", "CAIXA01"), "você está aí?"}));
    QVERIFY(!window_->TimePisca.isActive());
    QCOMPARE(QApplication::focusWidget(), window_->memSend);
}

void ReceivingTest::inactiveWindowFlashesAfterTheDelivery()
{
    fixture_->activateElsewhere();
    window_->GridMaquinas->setFocus();

    talktest::sendRaw(fixture_->localPort(), platform::toCp1252("CAIXA01\r\nolá\r\n"));
    QTRY_COMPARE(fixture_->paneLines(), (QStringList{receivedHeader("ANA", "CAIXA01"), "olá"}));
    QVERIFY(window_->TimePisca.isActive());
    QCOMPARE(window_->focusWidget(), window_->memSend);

    // It goes on after the delivery: the next tick swaps the look.
    QSignalSpy ticks(&window_->TimePisca, &QTimer::timeout);
    QVERIFY(ticks.wait(5000));
    QVERIFY(window_->TimePisca.isActive());
    REQUIRE_X11();
    QVERIFY(platform::isFlashed(platform::handleOf(window_)));
}

void ReceivingTest::lookUpMovesTheListNotThePeer()
{
    chat::SelectedMachine = "127.0.0.1";
    QVERIFY(window_->LocateMachine(chat::SelectedMachine));

    talktest::sendRaw(fixture_->localPort(), "CAIXA02\r\noi\r\n");
    QTRY_COMPARE(fixture_->paneLines().size(), 2);
    QCOMPARE(window_->QUsuariosLogadosNOMEPC().asBytes(), QByteArray("CAIXA02"));
    QCOMPARE(chat::SelectedMachine, QByteArray("127.0.0.1"));
}

void ReceivingTest::twoMessagesAtOnceStayWhole()
{
    RawConnection first(fixture_->localPort());
    RawConnection second(fixture_->localPort());
    first.send("CAIXA01\r\nA1\r\n");
    second.send("CAIXA02\r\nB1\r\n");
    first.send("A2\r\n");
    second.send("B2\r\n");
    first.send("A3\r\n");
    second.send("B3\r\n");
    second.close();
    first.close();

    QTRY_COMPARE(fixture_->paneLines().size(), 8);
    const QStringList lines = fixture_->paneLines();
    const QStringList a{receivedHeader("ANA", "CAIXA01"), "A1", "A2", "A3"};
    const QStringList b{receivedHeader("", "CAIXA02"), "B1", "B2", "B3"};
    QVERIFY2(lines == a + b || lines == b + a, qPrintable(lines.join(" | ")));
}

void ReceivingTest::messageBehindTenIdleConnections()
{
    window_->TcpServer1.setIdleTimeout(std::chrono::milliseconds(1500));
    std::vector<RawConnection> idle;
    for (int i = 0; i < platform::TcpServer::MaxWorkers; ++i)
        idle.emplace_back(fixture_->localPort());
    QTRY_COMPARE(window_->TcpServer1.workerCount(), platform::TcpServer::MaxWorkers);

    talktest::sendRaw(fixture_->localPort(), "CAIXA01\r\nenfim\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(fixture_->paneLines().contains("enfim"), 20000);
    QCOMPARE(fixture_->paneLines(), (QStringList{receivedHeader("ANA", "CAIXA01"), "enfim"}));
}

// Messages that come faster than the main thread shows them wait, each in
// its display thread. A workstation usually runs with a limit of 1024 open
// descriptors; a burst of waiting messages must not run the chat out of
// them (which would end it), nor lose any.
void ReceivingTest::burstWhileTheMainThreadIsBusy()
{
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 256;
    QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    const auto restore = qScopeGuard([&saved] { setrlimit(RLIMIT_NOFILE, &saved); });

    // Sent from the main thread, which shows nothing meanwhile.
    constexpr int Burst = 400;
    std::set<QString> sent;
    for (int i = 0; i < Burst; ++i) {
        const QByteArray line = "burst " + QByteArray::number(i);
        talktest::sendRaw(fixture_->localPort(), "CAIXA01\r\n" + line + "\r\n");
        sent.insert(QString::fromLatin1(line));
    }
    verifyEachShownOnce(sent);
}

// An accept handler reads only once a display thread has a place for its
// message, however long that takes; the bound on the connection counts from
// that first read, so what the peer sent meanwhile is read and shown whole.
void ReceivingTest::messagesThatWaitedForAPlaceAreReadWhole()
{
    window_->TcpServer1.setMessageTimeout(std::chrono::milliseconds(300));
    constexpr int Count = chat::DisplayThreads::MaxAlive + 4;
    std::set<QString> sent;
    for (int i = 0; i < Count; ++i) {
        const QByteArray line = "waited " + QByteArray::number(i);
        talktest::sendRaw(fixture_->localPort(), "CAIXA01\r\n" + line + "\r\n");
        sent.insert(QString::fromLatin1(line));
    }
    // The main thread shows nothing meanwhile: every place stays taken, and
    // the handlers beyond them wait far longer than the bound.
    waitUntilEveryPlaceIsTaken();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    verifyEachShownOnce(sent);
}

namespace {

int threadsOfThisProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

// The window goes while every display thread waits for the main thread and
// further accept handlers wait for a place: its destructor ends them all, and
// none is left behind to touch what the window was.
void ReceivingTest::closingWhileMessagesWait()
{
    const int before = threadsOfThisProcess();
    // Sent from the main thread, which shows nothing meanwhile.
    constexpr int Waiting = chat::DisplayThreads::MaxAlive + platform::TcpServer::MaxWorkers + 5;
    for (int i = 0; i < Waiting; ++i)
        talktest::sendRaw(fixture_->localPort(), "CAIXA01\r\nwaiting " + QByteArray::number(i) + "\r\n");
    waitUntilEveryPlaceIsTaken();
    fixture_->closeWindow();
    window_ = nullptr;
    // The display threads let go of their places before they end.
    QTRY_VERIFY2(threadsOfThisProcess() <= before, qPrintable(QString::number(threadsOfThisProcess() - before)));
}

QTEST_MAIN(ReceivingTest)
#include "tst_receiving.moc"
