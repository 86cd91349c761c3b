#pragma once
// Reads the conversation pane as the chat writes it: every line added at
// its end, checked as the received messages of the benchmark (a header line
// naming the sender, then the message's lines), with the moment at which
// each message became whole in the pane.
#include "bench/messages.h"
#include "bench/monotonic.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class QTextDocument;

namespace bench {

class PaneWatch : public QObject {
public:
    explicit PaneWatch(QTextDocument* pane);

    void reset();
    long whole() const { return whole_; }
    // Messages cut short, mixed with another, or with a wrong header.
    long broken() const { return broken_; }
    long duplicates() const { return duplicates_; }
    // Changes to the pane other than lines added at its end and old lines
    // dropped from its start.
    long otherEdits() const { return otherEdits_; }
    // When the last message became whole (0: none has), and the time over
    // which they did, less gaps of no message (busyNs).
    std::int64_t lastWholeNs() const { return wholeNs_.empty() ? 0 : wholeNs_.back(); }
    std::int64_t wholeBusyNs() const { return busyNs(wholeNs_); }
    std::int64_t lastChangeNs() const { return lastChangeNs_; }

private:
    void changed(int position, int removed, int added);
    void line(const QString& text);
    void finishMessage();

    QTextDocument* pane_;
    wire::MessageReader reader_;
    std::set<std::pair<int, int>> seen_;
    long whole_ = 0;
    long broken_ = 0;
    long duplicates_ = 0;
    long otherEdits_ = 0;
    std::vector<std::int64_t> wholeNs_;  // in order of arrival
    std::int64_t lastChangeNs_ = 0;
};

}  // namespace bench
