// The conversation pane: colours of echoed and received lines, the bounded
// history, lines as the pane holds them, what is in view, and the selection
// it hides.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "chat/pane.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

namespace {

bool showsColour(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}

}  // namespace

class PaneTest : public talktest::WindowTest {
    Q_OBJECT

private slots:
    void echoThenReceivedKeepTheirColours();
    void linesAsThePaneHoldsThem();
    void boundedHistoryKeepsTheNewest_data();
    void boundedHistoryKeepsTheNewest();
    void receivedMessageGoesInAsOneChange();
    void viewShowsTheEnd_data();
    void viewShowsTheEnd();
    void selectionShownOnlyWithFocus();
};

void PaneTest::echoThenReceivedKeepTheirColours()
{
    // A message to the own workstation: the echo comes first, in black, and
    // the received copy after it, in the pane's blue.
    window_->edtRemotePort->setText(QString::number(fixture_->localPort()));
    chat::SelectedMachine = chattest::hostName();
    window_->memSend->setPlainText("eco");
    window_->memSend->setFocus();
    QTest::keyClick(window_->memSend, Qt::Key_Return);

    const QString host = QString::fromLocal8Bit(chattest::hostName());
    QTRY_COMPARE(fixture_->paneLines(), (QStringList{talktest::sentHeader("EU"), "eco",
                                                     talktest::receivedHeader("EU", host), "eco"}));
    const QColor black = chat::colorFromTColor(chat::clBlack);
    const QColor blue = chat::colorFromTColor(chat::clBlue);
    QCOMPARE(fixture_->paneLineColour(0), black);
    QCOMPARE(fixture_->paneLineColour(1), black);
    QCOMPARE(fixture_->paneLineColour(2), blue);
    QCOMPARE(fixture_->paneLineColour(3), blue);
    QCOMPARE(window_->memRecv->textColor(), blue);
}

void PaneTest::linesAsThePaneHoldsThem()
{
    const QString longLine = QString("muito longa ").repeated(60);
    window_->AppendColoredLine("primeira", chat::clBlack);
    window_->AppendColoredLine("", chat::clBlack);
    window_->AppendColoredLine(longLine, chat::clBlack);

    // No empty line above the first; the text ends with a line break.
    QCOMPARE(window_->memRecv->toPlainText(), "primeira\n\n" + longLine + "\n");
    // The long line is shown over several rows and stays one line.
    const QTextBlock wrapped = window_->memRecv->document()->findBlockByNumber(2);
    QVERIFY(wrapped.layout()->lineCount() > 1);
    QCOMPARE(fixture_->paneLines().size(), 3);
}

void PaneTest::boundedHistoryKeepsTheNewest_data()
{
    QTest::addColumn<bool>("received");
    QTest::newRow("echoed lines") << false;
    QTest::newRow("received lines") << true;
}

void PaneTest::boundedHistoryKeepsTheNewest()
{
    QFETCH(bool, received);
    const int lineCount = 3 * int(chat::PaneTextLimit / 1000);
    for (int i = 0; i < lineCount; ++i) {
        const QString line = QString("%1:").arg(i, 4, 10, QChar('0')).leftJustified(999, 'x');
        if (received)
            window_->appendReceivedLines({line});
        else
            window_->AppendColoredLine(line, chat::clBlack);
    }

    const QStringList lines = fixture_->paneLines();
    QVERIFY(window_->memRecv->toPlainText().size() <= chat::PaneTextLimit);
    QVERIFY(lines.size() < lineCount);
    // The pane holds the newest lines, in order: room is made in one go,
    // down to the trim target, so between that and the limit's worth.
    QVERIFY2(lines.size() >= int(chat::PaneTrimTarget / 1000) && lines.size() <= int(chat::PaneTextLimit / 1000),
             qPrintable(QString::number(lines.size())));
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY(lines.at(i).startsWith(QString("%1:").arg(lineCount - int(lines.size()) + i, 4, 10, QChar('0'))));
    QVERIFY(window_->memRecv->toPlainText().endsWith('\n'));
}

// A received message, however large, changes the document once: making room
// and putting its lines in are one step, which lays the pane out once. (The
// pane's own tests go through the cases; this is the flood of short lines
// into a full pane.)
void PaneTest::receivedMessageGoesInAsOneChange()
{
    QStringList old;
    for (int i = 0; i < int(chat::PaneTextLimit / 100); ++i)
        old << QString("old %1 ").arg(i, 5, 10, QChar('0')).leftJustified(99, 'o');
    window_->appendReceivedLines(old);
    QStringList message;
    for (int i = 0; i < 20000; ++i)
        message << QString::number(i % 10);

    QSignalSpy changes(window_->memRecv->document(), &QTextDocument::contentsChange);
    window_->appendReceivedLines(message);
    QCOMPARE(changes.size(), 1);

    // The whole message, below the newest old lines that leave the pane at
    // its trim target.
    const QStringList lines = fixture_->paneLines();
    const qsizetype keptOld = (chat::PaneTrimTarget - 2 * message.size()) / 100;
    QCOMPARE(lines, old.mid(old.size() - keptOld) + message);
    QCOMPARE(fixture_->paneLineColour(int(lines.size()) - 1), chat::colorFromTColor(chat::clBlue));
}

void PaneTest::viewShowsTheEnd_data()
{
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("active");
    QTest::newRow("messages received, the window active") << true << true;
    QTest::newRow("messages received, the window in the background") << true << false;
    QTest::newRow("a message sent") << false << true;
}

// Each line goes in with the end of the text brought into view, and the view
// update step that follows leaves it there: a flood of messages, each with
// its own step, ends with the newest line in sight.
void PaneTest::viewShowsTheEnd()
{
    QFETCH(bool, received);
    QFETCH(bool, active);
    if (active)
        fixture_->activateChat();
    else
        fixture_->activateElsewhere();
    if (received) {
        for (int i = 0; i < 30; ++i)
            talktest::sendRaw(fixture_->localPort(), QString("CAIXA01\r\nmensagem %1\r\nsegunda linha\r\n").arg(i).toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(fixture_->paneLines().size(), 90, 20000);
    } else {
        QStringList typed;
        for (int i = 0; i < 40; ++i)
            typed << QString("linha %1").arg(i);
        chat::SelectedMachine = "127.0.0.1";
        window_->memSend->setPlainText(typed.join('\n'));
        window_->memSend->setFocus();
        QTest::keyClick(window_->memSend, Qt::Key_Return);
        QTRY_COMPARE(fixture_->paneLines().size(), 41);
    }
    QTextEdit* pane = window_->memRecv;
    QVERIFY(pane->verticalScrollBar()->maximum() > 0);
    QTextCursor end(pane->document());
    end.movePosition(QTextCursor::End);
    QTRY_VERIFY(pane->viewport()->rect().contains(pane->cursorRect(end)));
}

void PaneTest::selectionShownOnlyWithFocus()
{
    fixture_->activateChat();
    for (int i = 0; i < 5; ++i)
        window_->AppendColoredLine(QString("linha %1").arg(i), chat::clBlack);
    window_->UpdateView();
    QCOMPARE(QApplication::focusWidget(), window_->memSend);

    const QPalette palette = window_->memRecv->palette();
    QVERIFY(!showsColour(window_->memRecv->viewport(), palette.color(QPalette::Inactive, QPalette::Highlight)));
    QVERIFY(!showsColour(window_->memRecv->viewport(), palette.color(QPalette::Active, QPalette::Highlight)));

    // The whole text stayed selected: the focus brings it back to sight.
    window_->memRecv->setFocus(Qt::TabFocusReason);
    QCOMPARE(window_->memRecv->textCursor().selectedText().size(), window_->memRecv->toPlainText().size());
    QVERIFY(showsColour(window_->memRecv->viewport(), palette.color(QPalette::Active, QPalette::Highlight)));
}

QTEST_MAIN(PaneTest)
#include "tst_pane.moc"
