#pragma once
// Coloured lines in the status pane.
#include "platform/colorref.h"

#include <QColor>
#include <QString>
#include <QtGlobal>

namespace platform {
class RichTextPane;
}

namespace backup {

// Colours as the settings of the Windows program give them: 0x00BBGGRR.
inline constexpr quint32 clMaroon = 0x000080;
inline constexpr quint32 clGreen = 0x008000;
inline constexpr quint32 clNavy = 0x800000;
inline constexpr quint32 clRed = 0x0000FF;
using platform::colorFromTColor;

// The pane keeps at most this many characters, a line break counting as
// one: the rich text control of the Windows program held no more. A full
// pane drops just as many of its oldest lines as the new one needs.
inline constexpr int StatusPaneCapacity = 64 * 1024;

// Sets the colour and the size of the pane's current selection, then
// appends text and a line break as the new last line, in that colour and
// size, leaving the caret at the end. When the pane would overflow, its
// oldest lines are dropped first: a full pane must not stop the schedule.
void appendStatusLine(platform::RichTextPane* pane, const QString& text, quint32 color, quint8 pointSize);

}  // namespace backup
