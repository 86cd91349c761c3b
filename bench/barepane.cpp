/*
 * Builds a window holding a read-only QTextEdit above a QPlainTextEdit typing box and shows it at
 * once. append joins the given lines into one newline-ended text, cuts whole lines from the front
 * once the pane would exceed chat::PaneTextLimit, inserts the text at the end, then moves focus.
 * clear empties the pane between runs.
 */
#include "bench/barepane.h"

#include "chat/pane.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace bench {

BarePane::BarePane()
{
    window_.setWindowTitle(QStringLiteral("bench bare pane"));
    window_.resize(480, 309);
    pane_ = new QTextEdit(&window_);
    pane_->setReadOnly(true);
    // With undo off, the many insertions and trims keep no undo history.
    pane_->document()->setUndoRedoEnabled(false);
    box_ = new QPlainTextEdit(&window_);
    auto* column = new QVBoxLayout(&window_);
    column->addWidget(pane_, 1);
    column->addWidget(box_);
    window_.show();
}

void BarePane::append(const QStringList& lines)
{
    const QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    QTextDocument* document = pane_->document();
    // characterCount counts the final paragraph separator, so one less is the text's length.
    const qsizetype length = document->characterCount() - 1;
    if (length + text.size() > chat::PaneTextLimit) {
        // Down to the chat pane's trim target, at a line's start.
        const qsizetype keep = std::max<qsizetype>(0, chat::PaneTrimTarget - text.size());
        QTextCursor oldest(document);
        // A fresh cursor stands at 0, so this selects from the start. Example: length 1000, keep
        // 300 selects up to 700, then on to that line's end and its separator, so the kept text
        // begins a line.
        oldest.setPosition(int(length - std::min(length, keep)), QTextCursor::KeepAnchor);
        oldest.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        oldest.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.insertText(text);

    pane_->repaint();
    pane_->selectAll();
    pane_->setFocus(Qt::OtherFocusReason);
    box_->setFocus(Qt::OtherFocusReason);
}

void BarePane::clear()
{
    pane_->clear();
}

}  // namespace bench
