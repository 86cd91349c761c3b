// Messages that reach the chat while another window holds the focus: what
// the window then shows, read back from the X server, and the flashing.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "platform/text.h"
#include "platform/windows.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

#include <functional>

using talktest::receivedHeader;

namespace {

// The pane's text area as the X server holds it, not as Qt would paint it.
QImage paneOnScreen(chat::TFChat* window)
{
    QWidget* area = window->memRecv->viewport();
    const QPoint at = area->mapTo(window, QPoint(0, 0));
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), area->width(), area->height()).toImage();
}

int pixelsOf(const QImage& image, const std::function<bool(const QColor&)>& wanted)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (wanted(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

}  // namespace

class BackgroundTest : public talktest::WindowTest {
    Q_OBJECT

public:
    BackgroundTest() : WindowTest("the window is read back from an X server (run under Xvfb)") {}

private slots:
    void deliveryShowsNoSelection();
    void secondMessageWhileFlashingStartsItAnew();

private:
    bool flashed() const { return platform::isFlashed(platform::handleOf(window_)); }
    void receive(const QString& line);
    // Whether the pane shows its text as written: blue letters on the base
    // colour, no part of it under the selection's highlight.
    bool paneShowsPlainText() const;
};

void BackgroundTest::receive(const QString& line)
{
    const int before = int(fixture_->paneLines().size());
    talktest::sendRaw(fixture_->localPort(), platform::toCp1252("CAIXA01\r\n" + line + "\r\n"));
    QTRY_COMPARE(fixture_->paneLines().size(), before + 2);
    QCOMPARE(fixture_->paneLines().constLast(), line);
}

bool BackgroundTest::paneShowsPlainText() const
{
    const QPalette palette = window_->memRecv->palette();
    const QColor highlights[] = {palette.color(QPalette::Active, QPalette::Highlight),
                                 palette.color(QPalette::Inactive, QPalette::Highlight)};
    // Qt paints what changed when it gets to it; wait for that.
    return QTest::qWaitFor(
        [&] {
            const QImage shown = paneOnScreen(window_);
            const int highlighted = pixelsOf(shown, [&](const QColor& c) {
                return c.rgb() == highlights[0].rgb() || c.rgb() == highlights[1].rgb();
            });
            const int blue = pixelsOf(shown, [](const QColor& c) {
                return c.blue() > 180 && c.red() < 90 && c.green() < 90;
            });
            return highlighted == 0 && blue > 0;
        },
        5000);
}

// Qt gives no focus events to the controls of a window in the background;
// the view update step must still leave the selection out of sight, there
// and once the user turns to the window.
void BackgroundTest::deliveryShowsNoSelection()
{
    fixture_->activateElsewhere();
    receive("primeira mensagem");
    receive("segunda mensagem");
    QCOMPARE(window_->focusWidget(), window_->memSend);
    QVERIFY(paneShowsPlainText());

    fixture_->activateChat();
    QTRY_COMPARE(QApplication::focusWidget(), window_->memSend);
    QVERIFY(paneShowsPlainText());
    QTest::keyClicks(window_->memSend, "oi");
    QCOMPARE(window_->memSend->toPlainText(), QString("oi"));
    QVERIFY(paneShowsPlainText());

    // The whole text stayed selected all along: the focus shows it.
    window_->memRecv->setFocus(Qt::TabFocusReason);
    QCOMPARE(window_->memRecv->textCursor().selectedText().size(), window_->memRecv->toPlainText().size());
}

// The view update step's focus moves stop flashing in a window in the
// background too, so a second message brings the normal look back and
// starts the rhythm anew, its next swap a whole second later.
void BackgroundTest::secondMessageWhileFlashingStartsItAnew()
{
    fixture_->activateElsewhere();
    receive("primeira");
    QTRY_VERIFY(flashed());
    // Some way into the swap's interval, so that a rhythm started anew shows
    // in the time left to the next swap.
    QTest::qWait(300);
    const int left = window_->TimePisca.remainingTime();

    receive("segunda");
    QVERIFY(!flashed());
    QVERIFY(window_->TimePisca.isActive());
    QVERIFY2(window_->TimePisca.remainingTime() > left,
             qPrintable(QString("%1 ms left, %2 before").arg(window_->TimePisca.remainingTime()).arg(left)));
    QTRY_VERIFY(flashed());
    QVERIFY(!window_->isActiveWindow());
}

QTEST_MAIN(BackgroundTest)
#include "tst_background.moc"
