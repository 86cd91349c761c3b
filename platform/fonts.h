#pragma once
// The fonts of the Windows programs' forms.
#include <QFont>

namespace platform {

// "MS Sans Serif", the Windows dialog font, without a size: callers give the
// one their form has. Linux systems lack the face; the hint lets the font
// matching fall back to the system's sans serif face rather than to whatever
// face it would take for an unknown name.
QFont msSansSerif();

}  // namespace platform
