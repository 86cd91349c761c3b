#pragma once
// The bounds of the conversation pane's history.
#include <QtGlobal>

namespace chat {

// What the conversation pane holds at most, each line break counted as one,
// and what making room brings it down to (platform::RichTextPane says why
// that is less than the limit).
inline constexpr qsizetype PaneTextLimit = 64 * 1024;
inline constexpr qsizetype PaneTrimTarget = PaneTextLimit * 3 / 4;

}  // namespace chat
