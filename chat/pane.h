#pragma once
#include <QObject>
#include <QTextCursor>

class QTextEdit;

namespace chat {

// The conversation pane holds at most this many characters, each line
// break counted as one. A line that would not fit makes room by dropping
// the oldest lines, so a long-running chat never refuses a new message.
inline constexpr qsizetype PaneTextLimit = 64 * 1024;
// Making room drops lines until the text is down to this, not just to the
// limit: every removal lays the whole document out again, so a full pane
// that made room line by line would do that at every new line.
inline constexpr qsizetype PaneTrimTarget = PaneTextLimit * 3 / 4;

// Qt paints the selection of an unfocused pane in the inactive colours and
// with one text colour for all of it, which would also hide the colours of
// the lines. So the selection is put aside while the pane lacks the focus and
// given back when the focus returns, as the pane keeps it all along.
class PaneSelection : public QObject {
public:
    explicit PaneSelection(QTextEdit* pane);
    // Leaving the pane puts its selection aside by itself, but Qt sends no
    // focus events to the controls of a window in the background: there
    // the program's own focus moves end with this.
    void hideUnlessFocused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const QTextCursor& cursor);
    void forgetAside();

    QTextEdit* pane_;
    QTextCursor aside_;
    bool changing_ = false;
};

}  // namespace chat
