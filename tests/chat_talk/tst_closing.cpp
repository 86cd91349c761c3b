// Closing the chat window through the window system, as its caption bar's
// close button does, also while one of its boxes is open.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "platform/windows.h"
#include "tests/platform_gui/xprobe.h"

#include <QPlainTextEdit>
#include <QTest>


class ClosingTest : public talktest::WindowTest {
    Q_OBJECT

public:
    ClosingTest() : WindowTest("close requests come through an X server (run under Xvfb)") {}

private slots:
    void closeRequestedWhileAnErrorBoxIsOpen();

private:
    QString ownFlag() const
    {
        return fixture_->database().value("select NOCHAT from CONFESTACAOTARVINO where CODCONFESTACAOTARVINO = 1");
    }
};

// The request comes while the box blocks the window; the user closes the
// box, and the window closes as asked, its close steps run.
void ClosingTest::closeRequestedWhileAnErrorBoxIsOpen()
{
    QCOMPARE(ownFlag(), QString("S"));
    bool requested = false;
    const CloseRequestWatch request(platform::handleOf(window_));
    fixture_->boxes().onShown = [&](QMessageBox*) {
        XProbe().requestClose(platform::handleOf(window_));
        requested = true;
    };
    // The box stays up until the request has come in, however slowly the X
    // server passes it on.
    fixture_->boxes().mayClose = [&] { return request.arrived(); };

    // A send on a closed list fails with an error box.
    window_->QUsuariosLogados.close();
    window_->memSend->setPlainText("oi");
    window_->memSend->setFocus();
    QTest::keyClick(window_->memSend, Qt::Key_Return);
    QVERIFY(requested);
    QCOMPARE(fixture_->boxes().boxes().size(), 1);

    QTRY_VERIFY(!window_->isVisible());
    QCOMPARE(ownFlag(), QString("N"));
    QCOMPARE(fixture_->boxes().boxes().size(), 1);
}

QTEST_MAIN(ClosingTest)
#include "tst_closing.moc"
