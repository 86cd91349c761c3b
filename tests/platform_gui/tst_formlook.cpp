// What the programs' forms take from the platform: the Windows dialog font,
// on a system that lacks it, and their place on the screen.
#include "guitest.h"
#include "platform/centring.h"
#include "platform/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QScreen>
#include <QWidget>

class FormLookTest : public QObject {
    Q_OBJECT
private slots:
    void msSansSerifFallsBackToTheSansSerifFace();
    void windowIsCentredOnTheScreen_data();
    void windowIsCentredOnTheScreen();
};

void FormLookTest::msSansSerifFallsBackToTheSansSerifFace()
{
    if (QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive))
        QSKIP("this system has MS Sans Serif itself");
    QFont font = platform::msSansSerif();
    font.setPixelSize(11);
    QFont sansSerif(QStringLiteral("sans-serif"));
    sansSerif.setPixelSize(11);
    const QFontInfo resolved(font);
    QCOMPARE(resolved.family(), QFontInfo(sansSerif).family());
    QVERIFY(!resolved.fixedPitch());
    QCOMPARE(resolved.pixelSize(), 11);
}

void FormLookTest::windowIsCentredOnTheScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fixed");
    QTest::newRow("the chat's, resizable") << QSize(480, 309) << false;
    QTest::newRow("the backup's, of a fixed size") << QSize(724, 408) << true;
}

void FormLookTest::windowIsCentredOnTheScreen()
{
    QFETCH(QSize, size);
    QFETCH(bool, fixed);
    QWidget window;
    if (fixed)
        window.setFixedSize(size);
    else
        window.resize(size);
    platform::centreOnScreen(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QRect free = window.screen()->availableGeometry();
    QCOMPARE(window.size(), size);
    // The window is placed by its frame, of the window system's making, so
    // its inside may be off the very middle by as much as the frame is wide.
    const auto offMiddle = [&] {
        const QSize frame = window.frameGeometry().size() - window.size();
        return (window.geometry().center() - free.center()).manhattanLength() - frame.width() - frame.height();
    };
    QTRY_VERIFY2(offMiddle() <= 2, qPrintable(QStringLiteral("%1 off the middle").arg(offMiddle())));
}

PLATFORM_GUI_TEST_MAIN(FormLookTest)
#include "tst_formlook.moc"
