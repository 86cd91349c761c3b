#pragma once
// The bounds of the conversation pane's history.
#include <QtGlobal>

namespace chat {

// The conversation pane holds at most this many characters, each line
// break counted as one. A line that would not fit makes room by dropping
// the oldest lines, so a long-running chat never refuses a new message.
inline constexpr qsizetype PaneTextLimit = 64 * 1024;
// Making room drops lines until the text is down to this, not just to the
// limit: every removal lays the whole document out again, so a full pane
// that made room line by line would do that at every new line.
inline constexpr qsizetype PaneTrimTarget = PaneTextLimit * 3 / 4;

}  // namespace chat
