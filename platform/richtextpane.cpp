#include "platform/richtextpane.h"

#include <QFocusEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace platform {

RichTextPane::RichTextPane(qsizetype limit, qsizetype trimTarget, QWidget* parent)
    : QTextEdit(parent), limit_(limit), trimTarget_(std::min(trimTarget, limit))
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The pane only ever grows at its end; an undo history of every line
    // would grow too.
    document()->setUndoRedoEnabled(false);
    // A selection that the program or the user sets while the pane lacks the
    // focus replaces the one put aside.
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextPane::forgetAside);
    connect(this, &QTextEdit::selectionChanged, this, &RichTextPane::forgetAside);
}

qsizetype RichTextPane::textLength() const
{
    // The document counts one more: its closing paragraph separator.
    return document()->characterCount() - 1;
}

void RichTextPane::makeRoomFor(qsizetype incoming)
{
    qsizetype length = textLength();
    if (length + incoming <= limit_)
        return;
    QTextDocument* text = document();
    int keptFrom = 0;
    for (QTextBlock line = text->firstBlock(); line.next().isValid() && length + incoming > trimTarget_;
         line = line.next()) {
        length -= line.length();
        keptFrom = line.next().position();
    }
    QTextCursor oldest(text);
    oldest.setPosition(keptFrom, QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
}

void RichTextPane::appendLines(const QStringList& lines, const QTextCharFormat& format)
{
    if (lines.isEmpty())
        return;
    qsizetype first = 0;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 1;
    while (size > limit_ && first + 1 < lines.size())
        size -= lines[first++].size() + 1;

    QTextCursor end(document());
    end.beginEditBlock();
    makeRoomFor(size);
    end.movePosition(QTextCursor::End);
    end.insertText(lines.mid(first).join(QLatin1Char('\n')) + QLatin1Char('\n'), format);
    end.endEditBlock();
    // Only now is the new text laid out: set inside the change, the caret
    // would be scrolled to where the layout did not yet know the end.
    setTextCursor(end);
}

void RichTextPane::hideSelectionWithoutFocus()
{
    hidesSelection_ = true;
    hideSelectionUnlessFocused();
}

void RichTextPane::hideSelectionUnlessFocused()
{
    const QTextCursor selection = textCursor();
    if (!hidesSelection_ || hasFocus() || !selection.hasSelection())
        return;
    QTextCursor caret = selection;
    caret.clearSelection();
    showSelection(caret);
    aside_ = selection;
}

void RichTextPane::focusInEvent(QFocusEvent* event)
{
    if (!aside_.isNull()) {
        const QTextCursor selection = aside_;
        showSelection(selection);
        aside_ = QTextCursor();
    }
    QTextEdit::focusInEvent(event);
}

void RichTextPane::focusOutEvent(QFocusEvent* event)
{
    // The context menu takes the focus for a moment; its Copy needs the
    // selection.
    if (event->reason() != Qt::PopupFocusReason)
        hideSelectionUnlessFocused();
    QTextEdit::focusOutEvent(event);
}

void RichTextPane::showSelection(const QTextCursor& cursor)
{
    // Only the look changes: the pane stays scrolled where it is.
    QScrollBar* bar = verticalScrollBar();
    const int scrolled = bar->value();
    changingSelection_ = true;
    setTextCursor(cursor);
    changingSelection_ = false;
    bar->setValue(scrolled);
}

void RichTextPane::forgetAside()
{
    if (!changingSelection_)
        aside_ = QTextCursor();
}

}  // namespace platform
