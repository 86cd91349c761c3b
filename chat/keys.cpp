// The Windows virtual-key codes of Qt's keys.
#include "chat/keys.h"

#include <Qt>
#include <utility>

namespace chat {

namespace {

// Maps an inclusive run of consecutive Qt key codes onto consecutive virtual-key codes that start
// at firstVirtualKey.
struct KeyRange {
    int firstQtKey;
    int lastQtKey;
    int firstVirtualKey;
};

// Each range depends on Qt numbering these keys in the same order as the virtual keys: Qt::Key_C
// is two past Qt::Key_A, so it maps to 'A' + 2, which is 'C'.
constexpr KeyRange KeyRanges[] = {
    {Qt::Key_F1, Qt::Key_F24, 112},
    {Qt::Key_A, Qt::Key_Z, 'A'},
    {Qt::Key_0, Qt::Key_9, '0'},
    {Qt::Key_Left, Qt::Key_Down, 37},  // Left, Up, Right, Down
};

// These keys form no run. Tab and Backtab share code 9, and Return and Enter share 13.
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
    // Ranges are tried before single keys, and the first match wins.
    for (const KeyRange& range : KeyRanges) {
        if (qtKey >= range.firstQtKey && qtKey <= range.lastQtKey)
            return range.firstVirtualKey + (qtKey - range.firstQtKey);
    }
    for (const auto& [qt, virtualKey] : SingleKeys) {
        if (qt == qtKey)
            return virtualKey;
    }
    // A key found in neither table yields 0.
    return 0;
}

}  // namespace chat
