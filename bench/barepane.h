#pragma once
// The toolkit's own limit for showing received messages: a bare Qt text pane,
// shown beside a typing box, that takes each message as one insertion at its
// end, drops its oldest text in one step once over the chat pane's bound, and
// then runs the same view update as the chat does after each message
// (repaint, select all, focus to the pane, focus to the box).
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace bench {

class BarePane {
public:
    BarePane();
    void append(const QStringList& lines);
    void clear();
    QTextEdit& pane() { return *pane_; }

private:
    QWidget window_;
    QTextEdit* pane_;
    QPlainTextEdit* box_;
};

}  // namespace bench
