// The conversation pane: colours of echoed and received lines, the bounded
// history, lines as the pane holds them, and the selection it hides.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "chat/pane.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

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
    void receivedMessageGoesInAsOneChange_data();
    void receivedMessageGoesInAsOneChange();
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

void PaneTest::receivedMessageGoesInAsOneChange_data()
{
    QTest::addColumn<int>("before");      // characters in the pane before, in lines of 100
    QTest::addColumn<int>("lineCount");   // lines of the message
    QTest::addColumn<int>("lineLength");
    const int fullPane = int(chat::PaneTextLimit / 100);
    QTest::newRow("into an empty pane") << 0 << 3 << 10;
    QTest::newRow("fits beside what is there") << 100 << 50 << 20;
    QTest::newRow("makes room") << fullPane << 300 << 99;
    QTest::newRow("many short lines into a full pane") << fullPane << 20000 << 1;
    QTest::newRow("larger than the whole pane") << fullPane << 1000 << 99;
}

// A received message, however large, changes the document once: making room
// and putting its lines in are one step, which lays the pane out once.
void PaneTest::receivedMessageGoesInAsOneChange()
{
    QFETCH(int, before);
    QFETCH(int, lineCount);
    QFETCH(int, lineLength);
    QStringList old;
    for (int i = 0; i < before; ++i)
        old << QString("old %1 ").arg(i, 5, 10, QChar('0')).leftJustified(99, 'o');
    if (!old.isEmpty())
        window_->appendReceivedLines(old);
    QStringList message;
    for (int i = 0; i < lineCount; ++i)
        message << QString("%1").arg(i, 5, 10, QChar('0')).leftJustified(lineLength, 'm').left(lineLength);

    QSignalSpy changes(window_->memRecv->document(), &QTextDocument::contentsChange);
    window_->appendReceivedLines(message);
    QCOMPARE(changes.size(), 1);

    const QString text = window_->memRecv->toPlainText();
    QVERIFY2(text.size() <= chat::PaneTextLimit, qPrintable(QString::number(text.size())));
    QVERIFY(text.endsWith('\n'));
    // The pane ends with the message's newest lines; older text, the pane's
    // or the message's own, went whole lines at a time, oldest first.
    const QStringList lines = fixture_->paneLines();
    const qsizetype kept = std::min<qsizetype>(lineCount, lines.size());
    QCOMPARE(lines.mid(lines.size() - kept), message.mid(lineCount - kept));
    const QStringList older = lines.mid(0, lines.size() - kept);
    QCOMPARE(older, old.mid(old.size() - older.size()));
    if (kept < lineCount)
        QVERIFY(older.isEmpty());
    QCOMPARE(fixture_->paneLineColour(int(lines.size()) - 1), chat::colorFromTColor(chat::clBlue));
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
