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
#include <utility>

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

struct KeyRange {
    int firstQtKey;
    int lastQtKey;
    int firstVirtualKey;
};

constexpr KeyRange KeyRanges[] = {
    {Qt::Key_F1, Qt::Key_F24, 112},
    {Qt::Key_A, Qt::Key_Z, 'A'},
    {Qt::Key_0, Qt::Key_9, '0'},
    {Qt::Key_Left, Qt::Key_Down, 37},  // Left, Up, Right, Down
};

constexpr std::pair<int, int> SingleKeys[] = {
    {Qt::Key_Backspace, 8},  {Qt::Key_Tab, 9},        {Qt::Key_Backtab, 9},    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 13},     {Qt::Key_Shift, 16},     {Qt::Key_Control, 17},   {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},     {Qt::Key_CapsLock, 20},  {Qt::Key_Escape, 27},    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},    {Qt::Key_PageDown, 34},  {Qt::Key_End, 35},       {Qt::Key_Home, 36},
    {Qt::Key_Print, 44},     {Qt::Key_Insert, 45},    {Qt::Key_Delete, 46},    {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93},      {Qt::Key_NumLock, 144},  {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186},
    {Qt::Key_Equal, 187},    {Qt::Key_Comma, 188},    {Qt::Key_Minus, 189},    {Qt::Key_Period, 190},
    {Qt::Key_Slash, 191},    {Qt::Key_QuoteLeft, 192}, {Qt::Key_BracketLeft, 219}, {Qt::Key_Backslash, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_Apostrophe, 222},
};

}  // namespace

int virtualKeyFromQt(int qtKey)
{
    for (const KeyRange& range : KeyRanges) {
        if (qtKey >= range.firstQtKey && qtKey <= range.lastQtKey)
            return range.firstVirtualKey + (qtKey - range.firstQtKey);
    }
    for (const auto& [qt, virtualKey] : SingleKeys) {
        if (qt == qtKey)
            return virtualKey;
    }
    return 0;
}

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
