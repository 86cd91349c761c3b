// The chat window's icon as the window system has it (_NET_WM_ICON), which
// is what a taskbar and a window manager show.
#include "tests/chat_talk/talkfixture.h"

#include "chat/UChat.h"
#include "platform/windows.h"

#include <QImage>
#include <QTest>
#include <map>

// Xlib's macros clash with Qt's names; its headers come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The images of a window's _NET_WM_ICON, by their width.
std::map<int, QImage> iconImages(unsigned long window)
{
    std::map<int, QImage> images;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return images;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data)
            == Success
        && data && format == 32) {
        // Width, height, then the ARGB pixels, one image after another; Xlib
        // hands format-32 items over as longs.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        unsigned long at = 0;
        while (at + 2 <= count) {
            const int width = int(items[at]);
            const int height = int(items[at + 1]);
            at += 2;
            if (width <= 0 || height <= 0 || at + unsigned(width * height) > count)
                break;
            QImage image(width, height, QImage::Format_ARGB32);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x)
                    image.setPixel(x, y, uint(items[at + y * width + x]));
            }
            images[width] = image;
            at += unsigned(width * height);
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return images;
}

}  // namespace

class IconTest : public talktest::WindowTest {
    Q_OBJECT

public:
    IconTest() : WindowTest("the icon is read back from an X server (run under Xvfb)") {}

private slots:
    void windowCarriesTheProgramIcon();
};

void IconTest::windowCarriesTheProgramIcon()
{
    const std::map<int, QImage> images = iconImages(platform::handleOf(window_));
    for (const int size : {16, 32, 48}) {
        QVERIFY2(images.count(size), qPrintable(QString("no %1 x %1 image").arg(size)));
        QCOMPARE(images.at(size).height(), size);
    }
    // A picture, not an empty square: opaque pixels, some of them the blue
    // of the bubble at the back.
    const QImage& image = images.at(32);
    int opaque = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            opaque += c.alpha() == 255 ? 1 : 0;
            blue += c.alpha() == 255 && c.blue() > 150 && c.red() < 100 ? 1 : 0;
        }
    }
    QVERIFY2(opaque > 32 * 32 / 4, qPrintable(QString::number(opaque)));
    QVERIFY2(blue > 32, qPrintable(QString::number(blue)));
}

QTEST_MAIN(IconTest)
#include "tst_icon.moc"
