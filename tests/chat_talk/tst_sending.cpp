// Sending a message from the typing box: the bytes a real peer receives, the
// echo in the pane, and the sends that reach no one.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "tests/support/loopback.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

using talktest::RecordingPeer;
using talktest::TalkFixture;

namespace {

// Builds the bytes a peer should receive: the host-name line, then each line ended by CR LF. For
// example, {"oi"} gives the host name, "\r\n", "oi\r\n"; an empty list gives the host-name line
// alone.
QByteArray wire(const QList<QByteArray>& lines)
{
    QByteArray bytes = chattest::hostName() + "\r\n";
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

}  // namespace

// One TalkFixture serves every test. Each test opens a window aimed at its own peer's port, and
// cleanup closes it again.
class SendingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void messageBytes_data();
    void messageBytes();
    void longParagraphGoesOutAsItsDisplayedLines();
    void peerThatDoesNotListen();
    void peerMissingFromTheList_data();
    void peerMissingFromTheList();
    void echoHeaderNamesThePeer_data();
    void echoHeaderNamesThePeer();

private:
    // Types text into the box (Enter itself through the key press) with the
    // peer of that workstation name chosen.
    void typeAndSend(const QString& text, const QByteArray& peerName);

    // Stays null when REQUIRE_SERVER skips initTestCase, so cleanup checks it before use.
    std::unique_ptr<TalkFixture> fixture_;
};

void SendingTest::initTestCase()
{
    REQUIRE_SERVER();
    fixture_ = std::make_unique<TalkFixture>();
}

void SendingTest::cleanupTestCase()
{
    fixture_.reset();
}

void SendingTest::cleanup()
{
    // Guards against the skipped case, where no fixture was made.
    if (fixture_)
        fixture_->closeWindow();
}

void SendingTest::typeAndSend(const QString& text, const QByteArray& peerName)
{
    chat::TFChat* window = fixture_->window();
    // Set before the key press, so the send that Return starts sees this peer as the chosen one.
    chat::SelectedMachine = peerName;
    window->memSend->setPlainText(text);
    window->memSend->setFocus();
    QTest::keyClick(window->memSend, Qt::Key_Return);
}

void SendingTest::messageBytes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<QByteArray>>("lines");  // on the wire, after the host name
    QTest::addColumn<QStringList>("echo");         // in the pane, after the header

    QTest::newRow("one line") << "Bom dia" << QList<QByteArray>{"Bom dia"} << QStringList{"Bom dia"};
    QTest::newRow("empty box: the host-name line alone") << "" << QList<QByteArray>{} << QStringList{};
    QTest::newRow("empty line in the middle")
        << "um\n\ntres" << QList<QByteArray>{"um", "", "tres"} << QStringList{"um", "", "tres"};
    // "fim\n" gives only "fim"; with "fim\n\n" the second break leaves one empty line after it.
    QTest::newRow("final line break adds no line") << "fim\n" << QList<QByteArray>{"fim"} << QStringList{"fim"};
    QTest::newRow("two final line breaks: one empty line")
        << "fim\n\n" << QList<QByteArray>{"fim", ""} << QStringList{"fim", ""};
    // The literal is split before "5" because "\x805" would be read as a single hex escape. Á, é
    // and € go out as 0xC1, 0xE9 and 0x80.
    QTest::newRow("text in code page 1252")
        << "ÁGUA é €5" << QList<QByteArray>{"\xC1GUA \xE9 \x80" "5"} << QStringList{"ÁGUA é €5"};
    // What the code page cannot hold goes out as '?', and the echo shows
    // what went out, not what was typed.
    QTest::newRow("emoji: one ? each") << QString::fromUtf8("ok \xF0\x9F\x98\x80!") << QList<QByteArray>{"ok ?!"}
                                      << QStringList{"ok ?!"};
    QTest::newRow("CJK") << QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD") << QList<QByteArray>{"??"}
                         << QStringList{"??"};
    QTest::newRow("letter outside the code page") << QString::fromUtf8("\xC5\x9Dipo") << QList<QByteArray>{"?ipo"}
                                                 << QStringList{"?ipo"};
    QTest::newRow("decomposed accent") << QString::fromUtf8("cafe\xCC\x81") << QList<QByteArray>{"cafe?"}
                                       << QStringList{"cafe?"};
    // The box of a Windows memo cannot hold a NUL, so none goes out.
    QTest::newRow("pasted NUL") << QString("a") + QChar(0) + "b\n" + QChar(0) << QList<QByteArray>{"ab", ""}
                                << QStringList{"ab", ""};
}

void SendingTest::messageBytes()
{
    QFETCH(QString, typed);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QStringList, echo);

    RecordingPeer peer;
    chat::TFChat* window = fixture_->openWindow(peer.port());
    typeAndSend(typed, "127.0.0.1");

    // Waits for the single connection the send makes. closedBySender checks that the chat, not the
    // peer, ended it.
    const RecordingPeer::Message message = peer.nextMessage();
    QCOMPARE(message.bytes, wire(lines));
    QVERIFY(message.closedBySender);

    echo.prepend(talktest::sentHeader("ANA"));
    QCOMPARE(fixture_->paneLines(), echo);
    for (int i = 0; i < fixture_->paneLines().size(); ++i) {
        if (!fixture_->paneLines().at(i).isEmpty())
            QCOMPARE(fixture_->paneLineColour(i), QColor(Qt::black));
    }
    // After a send the box is empty, the typing box keeps focus, and no message box was raised.
    QCOMPARE(window->memSend->toPlainText(), QString());
    QCOMPARE(window->focusWidget(), window->memSend);
    QVERIFY2(fixture_->boxes().boxes().isEmpty(), qPrintable(fixture_->boxes().summary()));
}

void SendingTest::longParagraphGoesOutAsItsDisplayedLines()
{
    RecordingPeer peer;
    chat::TFChat* window = fixture_->openWindow(peer.port());
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << QString("palavra%1").arg(i);
    const QString paragraph = words.join(' ');
    typeAndSend(paragraph, "127.0.0.1");

    // Splitting on LF leaves each line with its CR. The last piece is empty because the message
    // ends with CR LF, and the first is the host name.
    QList<QByteArray> sent = peer.nextMessage().bytes.split('\n');
    QCOMPARE(sent.takeLast(), QByteArray());   // after the last CR LF
    QCOMPARE(sent.takeFirst(), chattest::hostName() + "\r");
    QVERIFY2(sent.size() > 1, "the paragraph was not split where the box wraps it");
    QString joined;
    // Each line is measured against the typing box's viewport. The width check trims the text
    // because a space at a wrap point can stay at the end of a line.
    const int width = window->memSend->viewport()->width();
    for (QByteArray& line : sent) {
        QVERIFY(line.endsWith('\r'));
        line.chop(1);
        const QString text = QString::fromLatin1(line);
        QVERIFY2(window->memSend->fontMetrics().horizontalAdvance(text.trimmed()) <= width, line.constData());
        joined += text;
    }
    // Joining the lines gives back the paragraph exactly: nothing was added or dropped at the
    // breaks.
    QCOMPARE(joined, paragraph);

    // The echo shows the same lines, each a line of its own.
    QStringList echoed = fixture_->paneLines();
    // Drops the echo header, leaving only the message lines for comparison.
    echoed.removeFirst();
    QCOMPARE(echoed.join(QString()), paragraph);
    QCOMPARE(echoed.size(), sent.size());
}

void SendingTest::peerThatDoesNotListen()
{
    // freePort gives a port nothing listens on. The failed connection raises no box, and the echo
    // and the cleared box still follow as for a delivered message.
    chat::TFChat* window = fixture_->openWindow(loopback::freePort());
    typeAndSend("ninguém ouve", "127.0.0.1");

    QVERIFY2(fixture_->boxes().boxes().isEmpty(), qPrintable(fixture_->boxes().summary()));
    QCOMPARE(fixture_->paneLines(), (QStringList{talktest::sentHeader("ANA"), "ninguém ouve"}));
    QCOMPARE(window->memSend->toPlainText(), QString());
}

void SendingTest::peerMissingFromTheList_data()
{
    QTest::addColumn<QByteArray>("peerName");
    QTest::newRow("no peer chosen") << QByteArray();
    QTest::newRow("peer left the list") << QByteArray("CAIXA09");
    // "caixa01" does not match the CAIXA01 row, so the look-up compares names in their exact case.
    QTest::newRow("names differ in case") << QByteArray("caixa01");
}

void SendingTest::peerMissingFromTheList()
{
    QFETCH(QByteArray, peerName);
    RecordingPeer peer;
    chat::TFChat* window = fixture_->openWindow(peer.port());
    typeAndSend("perdido", peerName);

    // Instead of sending, the box text is replaced by the notice and the cursor is left at its
    // end. No connection is made and nothing is echoed.
    QCOMPARE(window->memSend->toPlainText(), QStringLiteral("USUÁRIO DESCONECTADO\n"));
    QCOMPARE(window->memSend->textCursor().position(), window->memSend->toPlainText().size());
    QVERIFY(!peer.anyConnection());
    QCOMPARE(fixture_->paneLines(), QStringList());
}

void SendingTest::echoHeaderNamesThePeer_data()
{
    QTest::addColumn<QByteArray>("peerName");
    QTest::addColumn<QString>("named");  // who the header names
    // The three rows are the row with user ANA, a row with a NULL user, and a row with an empty
    // user. They differ only in what the header names.
    QTest::newRow("the row's user") << QByteArray("127.0.0.1") << "ANA";
    QTest::newRow("user NULL: the workstation") << QByteArray("127.0.0.2") << "127.0.0.2";
    QTest::newRow("user empty: nothing") << QByteArray("127.0.0.3") << "";
}

void SendingTest::echoHeaderNamesThePeer()
{
    QFETCH(QByteArray, peerName);
    QFETCH(QString, named);
    RecordingPeer peer;
    fixture_->openWindow(peer.port());
    typeAndSend("oi", peerName);

    // The wire bytes are the same in every row: who the header names touches only the echo.
    QCOMPARE(peer.nextMessage().bytes, wire({"oi"}));
    QCOMPARE(fixture_->paneLines(), (QStringList{talktest::sentHeader(named), "oi"}));
}

QTEST_MAIN(SendingTest)
#include "tst_sending.moc"
