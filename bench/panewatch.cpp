#include "bench/panewatch.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <vector>

namespace bench {

PaneWatch::PaneWatch(QTextDocument* pane) : QObject(pane), pane_(pane)
{
    connect(pane, &QTextDocument::contentsChange, this, &PaneWatch::changed);
}

void PaneWatch::reset()
{
    reader_ = {};
    seen_.clear();
    whole_ = broken_ = duplicates_ = otherEdits_ = 0;
    wholeNs_.clear();
    lastChangeNs_ = 0;
}

// A block that has been read is marked, so that the lines added since are
// the unmarked blocks at the end, however the pane made room: dropping old
// lines and adding new ones may come as one change of the document.
constexpr int Read = 1;

void PaneWatch::changed(int position, int removed, int added)
{
    lastChangeNs_ = monotonicNs();
    if (added == 0)
        return;  // old lines dropped from the start
    // Lines go on at the end; old ones go from the start, in the same
    // change or in one of their own.
    const int end = pane_->characterCount() - 1;
    if (position + added != end || (removed != 0 && position != 0)) {
        ++otherEdits_;
        return;
    }
    // The last block is the empty one after the final line break, or a line
    // still being added.
    std::vector<QTextBlock> fresh;
    for (QTextBlock block = pane_->lastBlock().previous(); block.isValid() && block.userState() != Read;
         block = block.previous())
        fresh.push_back(block);
    for (auto block = fresh.rbegin(); block != fresh.rend(); ++block) {
        block->setUserState(Read);
        line(block->text());
    }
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
