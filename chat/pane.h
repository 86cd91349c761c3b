#pragma once
#include <QtGlobal>

namespace chat {

// The conversation pane holds at most this many characters, each line
// break counted as one. A line that would not fit makes room by dropping
// the oldest lines, so a long-running chat never refuses a new message.
inline constexpr qsizetype PaneTextLimit = 64 * 1024;

}  // namespace chat
