/*
 * Appends one coloured status line, converting the 0x00BBGGRR colour both for the pane's selection
 * and for the line's own format.
 */
#include "backup/statuspane.h"

#include "platform/richtextpane.h"

#include <QTextCharFormat>

namespace backup {

void appendStatusLine(platform::RichTextPane* pane, const QString& text, quint32 color, quint8 pointSize)
{
    pane->setTextColor(colorFromTColor(color));
    pane->setFontPointSize(pointSize);

    QTextCharFormat format;
    format.setForeground(colorFromTColor(color));
    format.setFontPointSize(pointSize);
    pane->appendLine(text, format);
}

}  // namespace backup
