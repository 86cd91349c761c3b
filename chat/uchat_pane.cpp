// The conversation pane: its settings, the coloured echo lines, the received
// lines and the view update step.
#include "chat/UChat.h"
#include "chat/pane.h"

#include "platform/fonts.h"
#include "platform/richtextpane.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace chat {

namespace {

QTextCharFormat coloured(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

}  // namespace

platform::RichTextPane* makePane(QWidget* parent)
{
    auto* pane = new platform::RichTextPane(PaneTextLimit, PaneTrimTarget, parent);
    QFont font = platform::msSansSerif();
    font.setPointSize(8);
    font.setBold(true);
    pane->setFont(font);

    QPalette palette = pane->palette();
    palette.setColor(QPalette::Text, colorFromTColor(clBlue));
    pane->setPalette(palette);
    pane->setTextColor(colorFromTColor(clBlue));

    pane->setAcceptRichText(false);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    pane->setTabChangesFocus(true);
    pane->hideSelectionWithoutFocus();
    return pane;
}

void TFChat::AppendColoredLine(const QString& text, quint32 color)
{
    // Before the insertion colour is set: a caret that the removal moves
    // loses the colour given to it.
    memRecv->makeRoomFor(text.size() + 1);

    QTextCursor cursor = memRecv->textCursor();
    cursor.setPosition(cursor.selectionStart());
    memRecv->setTextCursor(cursor);

    cursor.movePosition(QTextCursor::End);
    memRecv->setTextCursor(cursor);
    memRecv->ensureCursorVisible();

    memRecv->setTextColor(colorFromTColor(color));
    memRecv->appendLine(text, memRecv->currentCharFormat());
    memRecv->setTextColor(colorFromTColor(clBlue));
}

void TFChat::appendReceivedLines(const QStringList& lines)
{
    // Received lines have no colour of their own: they take the insertion
    // colour, which every coloured line sets back to blue. (Qt would take
    // the colour of the text before the caret instead, so it is named.)
    memRecv->appendLines(lines, coloured(colorFromTColor(clBlue)));
}

void TFChat::UpdateView()
{
    memRecv->repaint();
    memRecv->selectAll();
    moveFocus(memRecv);
    moveFocus(memSend);
    memRecv->hideSelectionUnlessFocused();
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
