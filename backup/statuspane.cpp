#include "backup/statuspane.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace backup {

namespace {

// The pane's text length with each line break as one character; the
// document counts one more, its closing paragraph separator.
int textLength(const QTextDocument* document)
{
    return document->characterCount() - 1;
}

void dropOldestLinesToFit(QTextDocument* document, int incoming)
{
    // Every line ends in a line break, so while there is a line there is a
    // next block to remove it up to.
    while (document->blockCount() > 1 && textLength(document) + incoming > StatusPaneCapacity) {
        QTextCursor first(document);
        first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
}

}  // namespace

void appendStatusLine(QTextEdit* pane, const QString& text, quint32 color, quint8 pointSize)
{
    pane->setTextColor(colorFromTColor(color));
    pane->setFontPointSize(pointSize);

    QTextDocument* document = pane->document();
    dropOldestLinesToFit(document, int(text.size()) + 1);

    QTextCharFormat format;
    format.setForeground(colorFromTColor(color));
    format.setFontPointSize(pointSize);
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.insertText(text, format);
    end.insertBlock();
    pane->setTextCursor(end);
}

}  // namespace backup
