#pragma once
// A read-only rich-text pane that keeps a bounded history of lines, as both
// programs show theirs.
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace platform {

// Every line ends with a line break, so the text always ends with one and the
// next line needs no separator. A line that would not fit makes room by
// dropping the oldest whole lines: a long-running program never has a line
// refused.
class RichTextPane : public QTextEdit {
public:
    // At most limit characters, each line break counted as one. Making room
    // drops lines until the text is down to trimTarget (at most the limit)
    // with the new lines: every removal lays the whole document out again, so
    // a pane that is always full may rather drop more at a time.
    RichTextPane(qsizetype limit, qsizetype trimTarget, QWidget* parent = nullptr);

    // The text's length, each line break counted as one.
    qsizetype textLength() const;

    // Drops the oldest whole lines when incoming more characters would not
    // fit; the empty line after the last line break stays.
    void makeRoomFor(qsizetype incoming);

    // Adds the lines at the end in that format, as one change of the document,
    // making room included, so that even a pane's worth of lines is laid out
    // once. Of more lines than the pane holds, only the newest go in. Leaves
    // the caret at the end and the end in view.
    void appendLines(const QStringList& lines, const QTextCharFormat& format);
    void appendLine(const QString& line, const QTextCharFormat& format) { appendLines({line}, format); }

    // Qt paints the selection of an unfocused pane in the inactive colours
    // and with one text colour for all of it, which also hides the colours
    // of the lines. Once switched on, the selection is put aside while the
    // pane lacks the focus and given back when the focus returns, as the
    // pane keeps it all along.
    void hideSelectionWithoutFocus();
    // Leaving the pane puts its selection aside by itself, but Qt sends no
    // focus events to the controls of a window in the background: there the
    // program's own focus moves end with this.
    void hideSelectionUnlessFocused();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showSelection(const QTextCursor& cursor);
    void forgetAside();

    qsizetype limit_;
    qsizetype trimTarget_;
    bool hidesSelection_ = false;
    QTextCursor aside_;
    bool changingSelection_ = false;
};

}  // namespace platform
