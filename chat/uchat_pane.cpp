// The conversation pane: its settings, the coloured echo lines, the received
// lines, the bounded history and the view update step.
#include "chat/UChat.h"
#include "chat/pane.h"

#include <QFocusEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace chat {

namespace {

QTextCharFormat coloured(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

// Adds the line at the very end, followed by a line break, so that the
// pane's text always ends with one and the next line needs no separator.
void addLastLine(QTextEdit* pane, const QString& text, const QTextCharFormat& format)
{
    QTextCursor cursor = pane->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + QLatin1Char('\n'), format);
    pane->setTextCursor(cursor);
}

}  // namespace

PaneSelection::PaneSelection(QTextEdit* pane) : QObject(pane), pane_(pane)
{
    pane->installEventFilter(this);
    // A selection that the program or the user sets while the pane lacks the
    // focus replaces the one put aside.
    connect(pane, &QTextEdit::cursorPositionChanged, this, [this] { forgetAside(); });
    connect(pane, &QTextEdit::selectionChanged, this, [this] { forgetAside(); });
}

void PaneSelection::hideUnlessFocused()
{
    const QTextCursor selection = pane_->textCursor();
    if (pane_->hasFocus() || !selection.hasSelection())
        return;
    QTextCursor caret = selection;
    caret.clearSelection();
    show(caret);
    aside_ = selection;
}

bool PaneSelection::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // The context menu takes the focus for a moment; its Copy needs the
        // selection.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            hideUnlessFocused();
    } else if (event->type() == QEvent::FocusIn && !aside_.isNull()) {
        const QTextCursor selection = aside_;
        show(selection);
        aside_ = QTextCursor();
    }
    return false;
}

void PaneSelection::show(const QTextCursor& cursor)
{
    // Only the look changes: the pane stays scrolled where it is.
    QScrollBar* bar = pane_->verticalScrollBar();
    const int scrolled = bar->value();
    changing_ = true;
    pane_->setTextCursor(cursor);
    changing_ = false;
    bar->setValue(scrolled);
}

void PaneSelection::forgetAside()
{
    if (!changing_)
        aside_ = QTextCursor();
}

PaneSelection* setUpPane(QTextEdit* pane)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(true);
    pane->setFont(font);

    QPalette palette = pane->palette();
    palette.setColor(QPalette::Text, colorFromTColor(clBlue));
    pane->setPalette(palette);
    pane->setTextColor(colorFromTColor(clBlue));

    pane->setReadOnly(true);
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pane->setAcceptRichText(false);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setLineWrapMode(QTextEdit::WidgetWidth);
    pane->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    pane->setTabChangesFocus(true);
    // The pane only ever grows; an undo history of every line would too.
    pane->document()->setUndoRedoEnabled(false);
    return new PaneSelection(pane);
}

void TFChat::keepPaneWithinLimit(qsizetype incoming)
{
    QTextDocument* document = memRecv->document();
    qsizetype length = document->characterCount() - 1;  // the text, line breaks included
    if (length + incoming <= PaneTextLimit)
        return;
    // Whole lines go, oldest first; the empty line after the last line
    // break stays, so the pane's text still ends with one.
    int keptFrom = 0;
    for (QTextBlock line = document->firstBlock(); line.next().isValid() && length + incoming > PaneTrimTarget;
         line = line.next()) {
        length -= line.length();
        keptFrom = line.next().position();
    }
    QTextCursor oldest(document);
    oldest.setPosition(keptFrom, QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
}

void TFChat::AppendColoredLine(const QString& text, quint32 color)
{
    keepPaneWithinLimit(text.size() + 1);

    QTextCursor cursor = memRecv->textCursor();
    cursor.setPosition(cursor.selectionStart());
    memRecv->setTextCursor(cursor);

    cursor.movePosition(QTextCursor::End);
    memRecv->setTextCursor(cursor);
    memRecv->ensureCursorVisible();

    memRecv->setTextColor(colorFromTColor(color));
    addLastLine(memRecv, text, memRecv->currentCharFormat());
    memRecv->setTextColor(colorFromTColor(clBlue));
}

void TFChat::appendReceivedLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    // Making room and putting the whole message in are one change of the
    // document, which is laid out once: line by line, a long message held
    // the main thread for seconds. Of a message larger than the whole pane,
    // only its newest lines could stay.
    qsizetype first = 0;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 1;
    while (size > PaneTextLimit && first + 1 < lines.size())
        size -= lines[first++].size() + 1;
    QTextCursor oneChange(memRecv->document());
    oneChange.beginEditBlock();
    keepPaneWithinLimit(size);
    // Received lines have no colour of their own: they take the insertion
    // colour, which every coloured line sets back to blue. (Qt would take
    // the colour of the text before the caret instead, so it is named.)
    addLastLine(memRecv, lines.mid(first).join(QLatin1Char('\n')), coloured(colorFromTColor(clBlue)));
    oneChange.endEditBlock();
}

void TFChat::UpdateView()
{
    memRecv->repaint();
    memRecv->selectAll();
    moveFocus(memRecv);
    moveFocus(memSend);
    paneSelection_->hideUnlessFocused();
}

void TFChat::moveFocus(QWidget* control)
{
    const QWidget* before = focusWidget();
    control->setFocus(Qt::OtherFocusReason);
    // Qt sends focus events only within the active window. In a window in
    // the background the focus moves all the same, and the control that
    // receives it from another one is entered as it would be there.
    if (isActiveWindow() || before == control || focusWidget() != control)
        return;
    if (control == memSend)
        memSendEnter();
    else if (control == memRecv)
        memRecvEnter();
}

}  // namespace chat
