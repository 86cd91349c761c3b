// Flashing as the window system shows it: the state machine of the timer,
// its rhythm, and the events that stop it and those that do not.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "platform/windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

class FlashingTest : public talktest::WindowTest {
    Q_OBJECT

public:
    FlashingTest() : WindowTest("flashing is read back from an X server (run under Xvfb)") {}

private slots:
    void stateTable_data();
    void stateTable();
    void firstSwapComesWithTheFirstTick();
    void secondStartKeepsTheRhythm();
    void events_data();
    void events();
    void eachHandlerOfEnterStopsCompletely_data();
    void eachHandlerOfEnterStopsCompletely();
    void enterStopsFlashingThenSends();

private:
    // Reads the flashed state from the window system for the window's native handle, so it checks
    // what is shown and not a field of the window.
    bool flashed() const { return platform::isFlashed(platform::handleOf(window_)); }
    // Flashing, and showing the flashed look.
    void startAndSwap();
};

void FlashingTest::startAndSwap()
{
    // StartFlashing alone does not change the look, as the "start" row shows. Calling the timer
    // handler by hand makes one swap without waiting a second.
    window_->StartFlashing();
    window_->TimePiscaTimer();
    QVERIFY(flashed());
}

void FlashingTest::stateTable_data()
{
    // Steps are applied in order: "start", "stop", and any other word is one tick of the timer's
    // handler.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("timerOn");
    QTest::addColumn<bool>("flashedLook");

    QTest::newRow("window created") << QStringList{} << false << false;
    QTest::newRow("start: nothing swaps at once") << QStringList{"start"} << true << false;
    QTest::newRow("start, tick") << QStringList{"start", "tick"} << true << true;
    // Each tick flips the look. For example, start, tick, tick, tick gives flashed, normal,
    // flashed, so the row expects the flashed look.
    QTest::newRow("two ticks make one blink") << QStringList{"start", "tick", "tick"} << true << false;
    QTest::newRow("three ticks") << QStringList{"start", "tick", "tick", "tick"} << true << true;
    // A second start neither restarts the timer nor flips the look.
    QTest::newRow("start while flashing changes nothing")
        << QStringList{"start", "tick", "start"} << true << true;
    QTest::newRow("stop in the flashed look") << QStringList{"start", "tick", "stop"} << false << false;
    QTest::newRow("stop in the normal look") << QStringList{"start", "tick", "tick", "stop"} << false << false;
    // Stop always leaves the timer off and the normal look, even when nothing is flashing or stop
    // comes twice.
    QTest::newRow("stop while not flashing") << QStringList{"stop"} << false << false;
    QTest::newRow("stop twice") << QStringList{"start", "tick", "stop", "stop"} << false << false;
    QTest::newRow("flashing again after a stop")
        << QStringList{"start", "tick", "stop", "start", "tick"} << true << true;
}

void FlashingTest::stateTable()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, timerOn);
    QFETCH(bool, flashedLook);

    for (const QString& step : steps) {
        if (step == "start")
            window_->StartFlashing();
        else if (step == "stop")
            window_->StopFlashing();
        else
            window_->TimePiscaTimer();
    }
    QCOMPARE(window_->TimePisca.isActive(), timerOn);
    QCOMPARE(flashed(), flashedLook);
}

void FlashingTest::firstSwapComesWithTheFirstTick()
{
    // Real timeouts, one second apart, are awaited with room to spare: the first tick brings the
    // flashed look and the second takes it away.
    QCOMPARE(window_->TimePisca.interval(), 1000);
    QSignalSpy ticks(&window_->TimePisca, &QTimer::timeout);
    window_->StartFlashing();
    QVERIFY(!flashed());

    QVERIFY(ticks.wait(5000));
    QVERIFY(flashed());
    QVERIFY(ticks.wait(5000));
    QVERIFY(!flashed());
}

void FlashingTest::secondStartKeepsTheRhythm()
{
    window_->StartFlashing();
    // Waits until at least 100 ms of the interval have passed, so that a restart would show as
    // more time remaining. For example, if 850 ms remain, the second start must leave at most 850.
    QTRY_VERIFY(window_->TimePisca.remainingTime() < 900);
    const int remaining = window_->TimePisca.remainingTime();
    window_->StartFlashing();
    QVERIFY(window_->TimePisca.remainingTime() <= remaining);
}

void FlashingTest::events_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("stops");

    QTest::newRow("key in the typing box") << "key in the typing box" << true;
    QTest::newRow("key in the list") << "key in the list" << true;
    QTest::newRow("click in the typing box") << "click in the typing box" << true;
    QTest::newRow("mouse over the typing box") << "mouse over the typing box" << true;
    QTest::newRow("click on the window's own surface") << "click on the window" << true;
    QTest::newRow("mouse over the window's own surface") << "mouse over the window" << true;
    QTest::newRow("focus enters the typing box") << "focus to the typing box" << true;
    QTest::newRow("focus enters the pane") << "focus to the pane" << true;
    QTest::newRow("mouse over the pane") << "mouse over the pane" << false;
    QTest::newRow("mouse over the list") << "mouse over the list" << false;
    QTest::newRow("switching back from another program") << "switching back" << false;
}

void FlashingTest::events()
{
    QFETCH(QString, event);
    QFETCH(bool, stops);

    // Each event starts from the same point: the chat active, the list focused, flashing running
    // and the flashed look shown.
    fixture_->activateChat();
    window_->GridMaquinas->setFocus(Qt::OtherFocusReason);
    startAndSwap();

    // Sends a move with no buttons straight to the widget at its centre, without moving the real
    // pointer.
    const auto moveOver = [](QWidget* target) {
        const QPoint inside(target->width() / 2, target->height() / 2);
        QMouseEvent move(QEvent::MouseMove, inside, target->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    };
    if (event == "key in the typing box") {
        window_->memSend->setFocus(Qt::OtherFocusReason);
        // Moving the focus into the typing box already stops flashing (see the focus row), so
        // flashing is started again to test the key alone.
        startAndSwap();
        QTest::keyClick(window_->memSend, Qt::Key_A);
        // The key still reaches the box as text after stopping the flashing.
        QCOMPARE(window_->memSend->toPlainText(), QStringLiteral("a"));
    } else if (event == "key in the list") {
        QTest::keyClick(window_->GridMaquinas, Qt::Key_Down);
    } else if (event == "click in the typing box") {
        QTest::mouseClick(window_->memSend->viewport(), Qt::LeftButton);
    } else if (event == "mouse over the typing box") {
        moveOver(window_->memSend->viewport());
    } else if (event == "click on the window") {
        QTest::mousePress(window_, Qt::LeftButton);
        QTest::mouseRelease(window_, Qt::LeftButton);
    } else if (event == "mouse over the window") {
        moveOver(window_);
    } else if (event == "focus to the typing box") {
        window_->memSend->setFocus(Qt::TabFocusReason);
    } else if (event == "focus to the pane") {
        window_->memRecv->setFocus(Qt::TabFocusReason);
    } else if (event == "mouse over the pane") {
        moveOver(window_->memRecv->viewport());
    } else if (event == "mouse over the list") {
        moveOver(window_->GridMaquinas->viewport());
    } else if (event == "switching back") {
        // Leaving for another window and coming back must not stop flashing.
        fixture_->activateElsewhere();
        fixture_->activateChat();
    } else {
        QFAIL("unknown event");
    }

    // An event stops both the timer and the flashed look, or neither.
    QCOMPARE(window_->TimePisca.isActive(), !stops);
    QCOMPARE(flashed(), !stops);
}

// Enter in the typing box reaches three handlers in turn (the window's key
// down and character, the box's character); each one alone leaves flashing
// wholly stopped.
void FlashingTest::eachHandlerOfEnterStopsCompletely_data()
{
    QTest::addColumn<QString>("handler");
    QTest::newRow("window key down") << "FormKeyDown";
    QTest::newRow("window character") << "FormKeyPress";
    QTest::newRow("typing box character") << "memSendKeyPress";
}

void FlashingTest::eachHandlerOfEnterStopsCompletely()
{
    QFETCH(QString, handler);
    startAndSwap();
    // Carriage return, the character Enter gives. FormKeyDown takes the same code 13 as its key.
    QChar enter(13);
    if (handler == "FormKeyDown")
        window_->FormKeyDown(13, Qt::NoModifier);
    else if (handler == "FormKeyPress")
        window_->FormKeyPress(enter);
    else
        window_->memSendKeyPress(enter);
    QVERIFY(!window_->TimePisca.isActive());
    QVERIFY(!flashed());
}

void FlashingTest::enterStopsFlashingThenSends()
{
    talktest::RecordingPeer peer;
    // The recording peer listens on a local port. Its port goes into the remote port field and the
    // selected machine is the loopback address, so the send reaches the peer.
    window_->edtRemotePort->setText(QString::number(peer.port()));
    chat::SelectedMachine = "127.0.0.1";
    fixture_->activateChat();
    window_->memSend->setPlainText("atenção");
    window_->memSend->setFocus(Qt::OtherFocusReason);
    startAndSwap();

    QTest::keyClick(window_->memSend, Qt::Key_Return);
    QVERIFY(!window_->TimePisca.isActive());
    QVERIFY(!flashed());
    // The peer gets the host-name line, then the text with each accented letter as one byte, each
    // line ended by CR LF.
    QCOMPARE(peer.nextMessage().bytes, chattest::hostName() + "\r\naten\xE7\xE3o\r\n");
    // The typing box is emptied once the message has gone.
    QCOMPARE(window_->memSend->toPlainText(), QString());
}

QTEST_MAIN(FlashingTest)
#include "tst_flashing.moc"
