// Asking for attention by flashing, the events that stop it, and the F10 key
// that raises or starts the suite's main program.
#include "chat/UChat.h"
#include "chat/keys.h"

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "platform/windows.h"

#include <QApplication>
#include <QFileInfo>

namespace chat {

namespace {

const QString SuiteWindowClass = QStringLiteral("TFPrincipal");
const QString SuiteWindowTitle = QStringLiteral("Tarvino");
const QString SuiteProgramFile = QStringLiteral("Tarvino.exe");
constexpr int SW_SHOW = 5;

// The program-wide cursor goes back to the default one, not to whatever
// it was before, however the step ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor()
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The flash targets are the chat window and the application window, the
// one that carries the task-bar button. Under X11 the chat window is itself
// the top-level window with the task-bar entry, so the two are one window:
// flashing it once per call gives both looks, where a second call would
// swap it straight back.
void TFChat::StopFlashing()
{
    // Every mouse move and key comes here; only the timer flashes, and the
    // window was brought back when it stopped, so there is nothing to undo.
    if (!TimePisca.isActive())
        return;
    TimePisca.stop();
    platform::flashWindow(this, false);
}

void TFChat::StartFlashing()
{
    // A running timer is left alone, so its rhythm is not restarted.
    if (TimePisca.isActive())
        return;
    TimePisca.start();
    if (!TimePisca.isActive())
        throw platform::Exception("Not enough timers available");
}

void TFChat::TimePiscaTimer()
{
    platform::flashWindow(this, true);
}

void TFChat::FormActivate() { StopFlashing(); }
void TFChat::FormClick() { StopFlashing(); }
void TFChat::FormMouseMove() { StopFlashing(); }
void TFChat::FormKeyPress(QChar&) { StopFlashing(); }
void TFChat::memSendClick() { StopFlashing(); }
void TFChat::memSendEnter() { StopFlashing(); }
void TFChat::memSendMouseMove() { StopFlashing(); }
void TFChat::memRecvEnter() { StopFlashing(); }

// Shift, Ctrl and Alt are not looked at: Shift+F10 acts as F10.
void TFChat::FormKeyDown(int key, Qt::KeyboardModifiers)
{
    StopFlashing();
    if ((key & 0xFFFF) != VK_F10)
        return;

    WaitCursor waiting;
    if (const platform::WindowHandle suite = platform::findWindow(SuiteWindowClass, SuiteWindowTitle)) {
        platform::setForegroundWindow(suite);
        return;
    }
    const QString ownPath = platform::executablePath();
    const QString program = ownPath.left(ownPath.lastIndexOf(QLatin1Char('/')) + 1) + SuiteProgramFile;
    if (!QFileInfo(program).isFile())
        return;
    if ((platform::winExec(program, SW_SHOW) & 0xFFFF) < 32)
        platform::messageBox(this, QStringLiteral("Não foi possível abrir Tarvino"), platform::Application::title(),
                             platform::BoxIcon::None);
}

}  // namespace chat
