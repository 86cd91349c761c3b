#pragma once
// The messages of the receiving benchmark, in the chat's wire format: the
// sender's host name, then its lines, each ending in CR LF, then the close.
// Every line says whose message it is and where in it it stands, so that a
// receiver can tell a whole message from a cut, mixed or doubled one.
#include <optional>
#include <string>
#include <string_view>

namespace bench::wire {

inline constexpr int LinesPerMessage = 3;

// "BENCH0001" for sender 1: the station name the chat finds in its list.
std::string senderHost(int sender);
// The user the list gives for that station: "U0001".
std::string senderUser(int sender);
// Line 1 to LinesPerMessage of a message: 60 characters of text.
std::string line(int sender, int message, int lineNumber);
// The whole message as it goes on the wire.
std::string message(int sender, int message);

struct LineId {
    int sender = 0;
    int message = 0;
    int line = 0;
};
// The line's place, when the text is exactly such a line.
std::optional<LineId> parseLine(std::string_view text);
// The sender, when the text is exactly a sender's host name.
std::optional<int> parseHost(std::string_view text);

// Follows the lines of one message as they arrive.
class MessageReader {
public:
    // The host-name line (or header) of a new message from sender.
    void start(int sender);
    // A text line; false when it does not continue the message in order.
    bool add(std::string_view text);
    bool whole() const { return started_ && seen_ == LinesPerMessage; }
    bool started() const { return started_; }
    int sender() const { return sender_; }
    int message() const { return message_; }

private:
    bool started_ = false;
    int sender_ = 0;
    int message_ = -1;
    int seen_ = 0;
};

}  // namespace bench::wire
