#pragma once
// Colours as Windows programs store them: 0x00BBGGRR.
#include <QColor>
#include <QtGlobal>

namespace platform {

inline QColor colorFromTColor(quint32 color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

}  // namespace platform
