#include "bench/panewatch.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

namespace bench {

PaneWatch::PaneWatch(QTextDocument* pane) : QObject(pane), pane_(pane)
{
    connect(pane, &QTextDocument::contentsChange, this, &PaneWatch::changed);
}

void PaneWatch::reset()
{
    partial_.clear();
    reader_ = {};
    seen_.clear();
    whole_ = broken_ = duplicates_ = otherEdits_ = 0;
    wholeNs_.clear();
    lastChangeNs_ = 0;
}

void PaneWatch::changed(int position, int removed, int added)
{
    lastChangeNs_ = monotonicNs();
    if (added == 0)
        return;  // old lines dropped from the start
    // Everything after the change is what was added: lines go on at the end.
    const int end = pane_->characterCount() - 1;
    if (position + added != end || removed != 0) {
        ++otherEdits_;
        return;
    }
    QTextCursor cursor(pane_);
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    partial_ += cursor.selectedText();
    qsizetype start = 0;
    for (qsizetype at = partial_.indexOf(QChar::ParagraphSeparator); at >= 0;
         at = partial_.indexOf(QChar::ParagraphSeparator, start)) {
        line(partial_.mid(start, at - start));
        start = at + 1;
    }
    partial_.remove(0, start);
}

void PaneWatch::line(const QString& text)
{
    // "<user> -> -<time> - <host>"
    static const QRegularExpression header(QStringLiteral("^(.*) -> -.* - (\\S+)$"));
    const QRegularExpressionMatch match = header.match(text);
    if (match.hasMatch()) {
        if (reader_.started())
            ++broken_;  // the one before it never became whole
        const std::optional<int> sender = wire::parseHost(match.captured(2).toStdString());
        if (!sender || match.captured(1).toStdString() != wire::senderUser(*sender)) {
            ++broken_;
            reader_ = {};
            return;
        }
        reader_.start(*sender);
        return;
    }
    if (!reader_.add(text.toStdString())) {
        ++broken_;
        reader_ = {};
        return;
    }
    if (reader_.whole())
        finishMessage();
}

void PaneWatch::finishMessage()
{
    if (seen_.insert({reader_.sender(), reader_.message()}).second) {
        ++whole_;
        wholeNs_.push_back(monotonicNs());
    } else
        ++duplicates_;
    reader_ = {};
}

}  // namespace bench
