#pragma once
// Windows virtual-key codes of the keys the chat window's key handler sees.

namespace chat {

inline constexpr int VK_F10 = 121;

// The Windows virtual-key code of a Qt key; 0 for a key that has none.
int virtualKeyFromQt(int qtKey);

}  // namespace chat
