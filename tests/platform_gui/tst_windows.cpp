// Top-level windows over X11: the window class, finding a window by class
// and whole title (also from a second process), raising it without
// restoring a minimised one, and flashing it.
#include "guitest.h"
#include "platform/application.h"
#include "platform/messagebox.h"
#include "platform/windows.h"
#include "tests/support/boxwatcher.h"
#include "xprobe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProcess>
#include <QWidget>
#include <memory>

namespace {

// A top-level window as the programs make theirs: class and title set
// before it is shown.
std::unique_ptr<QWidget> makeWindow(const QString& cls, const QString& title, bool show = true)
{
    auto window = std::make_unique<QWidget>();
    window->resize(200, 100);
    window->setWindowTitle(title);
    // The class is set before any show; windowClassStaysAfterShow checks that showing the window
    // keeps it.
    platform::setWindowClass(window.get(), cls);
    if (show) {
        window->show();
        // A window that is not exposed only produces a warning, leaving the outcome to the test's
        // own checks.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window %s not exposed", qPrintable(title));
    }
    return window;
}

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void findWindowComparesClassAndWholeTitle_data();
    void findWindowComparesClassAndWholeTitle();
    void findWindowFollowsTitleChange();
    void secondProcessFindsWindow();
    void windowClassStaysAfterShow();
    void setForegroundWindowActivatesWindow();
    void setForegroundWindowLeavesMinimisedWindowMinimised();
    void flashWindowSwapsAndInvertFalseRestores_data();
    void flashWindowSwapsAndInvertFalseRestores();
    void closeRequestWhileABoxIsOpenIsKept_data();
    void closeRequestWhileABoxIsOpenIsKept();

private:
    std::unique_ptr<XProbe> probe_;
};

void WindowsTest::initTestCase()
{
    // initTestCase runs once before all slots, so skipping here skips the whole class under the
    // offscreen platform, before any XProbe is made.
    REQUIRE_X11();
    probe_ = std::make_unique<XProbe>();
    // The application title must not show up in the window titles.
    platform::Application::setTitle(QStringLiteral("K.T.-Conversa"));
}

// Every case runs for a shown and a not-yet-shown window with the same expected result. findWindow
// must therefore also find a window that has its class and title but has not been shown yet.
void WindowsTest::findWindowComparesClassAndWholeTitle_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("found");
    for (const bool shown : {true, false}) {
        const char* state = shown ? "shown" : "not yet shown";
        // The title must match as a whole, ignoring case, and the class also ignores case. The
        // executable name, which Qt gives as the default class, no longer matches once
        // setWindowClass has replaced it.
        QTest::addRow("%s: class and title", state) << shown << "TFChat" << "Conversa" << true;
        QTest::addRow("%s: part of the title", state) << shown << "TFChat" << "Conv" << false;
        QTest::addRow("%s: longer title", state) << shown << "TFChat" << "Conversa 2" << false;
        QTest::addRow("%s: title in lower case", state) << shown << "TFChat" << "conversa" << true;
        QTest::addRow("%s: title in upper case", state) << shown << "TFChat" << "CONVERSA" << true;
        QTest::addRow("%s: class in other case", state) << shown << "tfchat" << "Conversa" << true;
        QTest::addRow("%s: other case, part of the title", state) << shown << "TFChat" << "CONV" << false;
        QTest::addRow("%s: other class", state) << shown << "TFPrincipal" << "Conversa" << false;
        QTest::addRow("%s: Qt's own class", state) << shown << "platform_gui_tst_windows" << "Conversa" << false;
    }
}

void WindowsTest::findWindowComparesClassAndWholeTitle()
{
    QFETCH(bool, shown);
    QFETCH(QString, cls);
    QFETCH(QString, title);
    QFETCH(bool, found);
    const auto window = makeWindow(QStringLiteral("TFChat"), QStringLiteral("Conversa"), shown);

    // When a match is expected it must be this window's handle; otherwise findWindow must return
    // 0.
    QCOMPARE(platform::findWindow(cls, title), found ? platform::handleOf(window.get()) : 0);
}

void WindowsTest::findWindowFollowsTitleChange()
{
    const auto window = makeWindow(QStringLiteral("TFPrincipal"), QStringLiteral("Tarvino"));
    const platform::WindowHandle handle = platform::handleOf(window.get());
    QCOMPARE(platform::findWindow(QStringLiteral("TFPrincipal"), QStringLiteral("Tarvino")), handle);

    // After a title change the old title finds nothing, so each lookup follows the title at the
    // time of the call.
    window->setWindowTitle(QStringLiteral("Gravolin - Sistema de Backup FireBird/InterBase"));
    QCOMPARE(platform::findWindow(QStringLiteral("TFPrincipal"), QStringLiteral("Tarvino")), 0ul);
    QCOMPARE(platform::findWindow(QStringLiteral("TFPrincipal"),
                                  QStringLiteral("Gravolin - Sistema de Backup FireBird/InterBase")),
             handle);

    window->setWindowTitle(QStringLiteral("Configuração"));
    QCOMPARE(platform::findWindow(QStringLiteral("TFPrincipal"), QStringLiteral("Configuração")), handle);
    // Case is ignored for non-ASCII letters too: "CONFIGURAÇÃO" finds "Configuração".
    QCOMPARE(platform::findWindow(QStringLiteral("TFPrincipal"), QStringLiteral("CONFIGURAÇÃO")), handle);
}

void WindowsTest::secondProcessFindsWindow()
{
    const auto window = makeWindow(QStringLiteral("TFChat"), QStringLiteral("Conversa"));
    // Runs the helper's find command and returns its standard output. On failure it returns the
    // helper's standard error instead, so a failing QCOMPARE prints the reason.
    const auto find = [](const QString& cls, const QString& title) {
        QProcess helper;
        helper.start(helperPath(), {QStringLiteral("find"), cls, title});
        if (!helper.waitForFinished() || helper.exitCode() != 0)
            return QByteArray("helper failed: ") + helper.readAllStandardError();
        return helper.readAllStandardOutput().trimmed();
    };

    // The helper prints the handle with %lu, so the expected handle is formatted in decimal as
    // well; a window that is not found prints "0".
    QCOMPARE(find(QStringLiteral("TFChat"), QStringLiteral("Conversa")),
             QByteArray::number(qulonglong(platform::handleOf(window.get()))));
    QCOMPARE(find(QStringLiteral("TFChat"), QStringLiteral("Outra")), QByteArray("0"));
    QCOMPARE(find(QStringLiteral("TFPrincipal"), QStringLiteral("Conversa")), QByteArray("0"));
}

void WindowsTest::windowClassStaysAfterShow()
{
    const auto window = makeWindow(QStringLiteral("TFChat"), QStringLiteral("Conversa"));
    const platform::WindowHandle handle = platform::handleOf(window.get());
    // wmClass returns WM_CLASS as instance then class, and both must equal the class that was set.
    QCOMPARE(probe_->wmClass(handle), (QStringList{QStringLiteral("TFChat"), QStringLiteral("TFChat")}));

    // xprop reads the same property from outside this process. REQUIRE_TOOL skips the rest of the
    // test when xprop is not installed.
    REQUIRE_TOOL("xprop");
    QProcess process;
    process.start(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QString::number(handle), QStringLiteral("WM_CLASS")});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("WM_CLASS(STRING) = \"TFChat\", \"TFChat\""));
}

void WindowsTest::setForegroundWindowActivatesWindow()
{
    const auto first = makeWindow(QStringLiteral("TFPrincipal"), QStringLiteral("Tarvino"));
    const auto second = makeWindow(QStringLiteral("TFChat"), QStringLiteral("Conversa"));

    // Moving the focus to the first window, then the second, then the first again checks that both
    // X input focus and Qt's active window follow each change, including a move back.
    for (QWidget* window : {first.get(), second.get(), first.get()}) {
        platform::setForegroundWindow(platform::handleOf(window));
        QTRY_COMPARE(probe_->inputFocus(), platform::handleOf(window));
        QTRY_COMPARE(QApplication::activeWindow(), window);
    }
}

void WindowsTest::setForegroundWindowLeavesMinimisedWindowMinimised()
{
    const auto other = makeWindow(QStringLiteral("TFChat"), QStringLiteral("Conversa"));
    const auto window = makeWindow(QStringLiteral("TFPrincipal"), QStringLiteral("Tarvino"));
    const platform::WindowHandle handle = platform::handleOf(window.get());
    // The other window takes the focus first, so a focus change at the end would show that the
    // minimised window was brought forward.
    platform::setForegroundWindow(platform::handleOf(other.get()));
    QTRY_COMPARE(probe_->inputFocus(), platform::handleOf(other.get()));

    window->showMinimized();
    // With a window manager running, minimising is its job, and the test waits for WM_STATE to
    // become Iconic. Without one, the probe sets that state itself as a window manager would.
    if (probe_->windowManagerRunning())
        QTRY_COMPARE(probe_->wmState(handle), XProbe::Iconic);
    else
        probe_->iconifyAsWindowManager(handle);
    QTRY_VERIFY(!probe_->mapped(handle));

    // setForegroundWindow on an iconic window must leave it minimised and unmapped, with the focus
    // still on the other window.
    platform::setForegroundWindow(handle);
    // A window manager acts on its own time; give it the chance to restore
    // the window wrongly.
    if (probe_->windowManagerRunning())
        QTest::qWait(500);
    // Processes whatever the call queued, so a restore of the window would show up in the checks
    // below.
    QCoreApplication::processEvents();

    QCOMPARE(probe_->wmState(handle), XProbe::Iconic);
    QVERIFY(!probe_->mapped(handle));
    QVERIFY(window->isMinimized());
    QCOMPARE(probe_->inputFocus(), platform::handleOf(other.get()));
}

void WindowsTest::flashWindowSwapsAndInvertFalseRestores_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << true;
    QTest::newRow("not yet shown") << false;
}

void WindowsTest::flashWindowSwapsAndInvertFalseRestores()
{
    QFETCH(bool, shown);
    const auto window = makeWindow(QStringLiteral("TFChat"), QStringLiteral("Conversa"), shown);
    const platform::WindowHandle handle = platform::handleOf(window.get());
    // The window that asks for attention is not the active one.
    const auto active = makeWindow(QStringLiteral("TFPrincipal"), QStringLiteral("Tarvino"));
    platform::setForegroundWindow(platform::handleOf(active.get()));
    QTRY_COMPARE(probe_->inputFocus(), platform::handleOf(active.get()));
    QVERIFY(!platform::isFlashed(handle));

    // Trace from unflashed: invert true flips the state each time (on, off, on). Invert false then
    // clears it whatever it was (off, off). True flips it again (on, off), and a final false
    // leaves it off.
    const struct {
        bool invert;
        bool flashed;
    } steps[] = {{true, true}, {true, false}, {true, true}, {false, false}, {false, false}, {true, true},
                 {true, false}, {false, false}};
    for (const auto& step : steps) {
        platform::flashWindow(window.get(), step.invert);
        QCOMPARE(platform::isFlashed(handle), step.flashed);
        // Each state is checked three ways: the platform's own record, the urgency hint in
        // WM_HINTS, and _NET_WM_STATE_DEMANDS_ATTENTION. The last is polled rather than read once.
        QCOMPARE(probe_->urgencyHint(handle), step.flashed);
        QTRY_COMPARE(probe_->hasNetWmState(handle, "_NET_WM_STATE_DEMANDS_ATTENTION"), step.flashed);
    }
}

namespace {

// Counts calls to closeEvent and then hands the event to QWidget, which accepts it, so closes
// tells how many times the window was closed.
class CountingCloses : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

}  // namespace

void WindowsTest::closeRequestWhileABoxIsOpenIsKept_data()
{
    QTest::addColumn<bool>("boxOpen");
    QTest::newRow("while a box is open") << true;
    QTest::newRow("with no box") << false;
}

// Qt drops a close request that finds the window blocked by a box; a window
// that keeps its close requests closes once the box is gone, and a request
// that Qt carries out itself still closes it once.
void WindowsTest::closeRequestWhileABoxIsOpenIsKept()
{
    QFETCH(bool, boxOpen);
    CountingCloses window;
    window.resize(200, 100);
    window.setWindowTitle(QStringLiteral("Conversa"));
    platform::keepCloseRequests(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const platform::WindowHandle handle = platform::handleOf(&window);

    if (boxOpen) {
        testenv::BoxWatcher boxes;
        // The box stays up until the request has come in, however slowly
        // the X server passes it on.
        const CloseRequestWatch request(handle);
        // onShown asks the window to close through the X server while the box blocks it. mayClose
        // keeps the box up until the watch has seen that request arrive.
        boxes.onShown = [&](QMessageBox*) { probe_->requestClose(handle); };
        boxes.mayClose = [&] { return request.arrived(); };
        platform::messageBox(&window, QStringLiteral("Aviso"), QStringLiteral("K.T.-Conversa"),
                             platform::BoxIcon::Warning);
        QCOMPARE(boxes.boxes().size(), 1);
        // No close yet: while the box is open the request is held, not carried out.
        QCOMPARE(window.closes, 0);
    } else {
        // Without a box, Qt carries out the request itself. The single close expected below shows
        // that keeping requests adds no second close.
        probe_->requestClose(handle);
    }
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.closes, 1);
    // A 100 ms wait gives a late second close the chance to show up in the count.
    QTest::qWait(100);
    QCOMPARE(window.closes, 1);
}

// Builds main as in the other GUI tests.
PLATFORM_GUI_TEST_MAIN(WindowsTest)
#include "tst_windows.moc"
