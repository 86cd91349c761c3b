/*
 * Builds the benchmark's messages and checks received text against them. Each line is generated
 * from its sender, message and line numbers alone, so parseLine reads those numbers back, rebuilds
 * the line, and accepts the text only when it matches exactly. MessageReader follows one message:
 * start() on its header, then add() for each line in order, until whole() holds after
 * LinesPerMessage lines.
 */
#include "bench/messages.h"

#include <cstdio>

namespace bench::wire {

namespace {

std::string numbered(const char* prefix, int number)
{
    char text[32];
    // The %04d pads the number to four digits: sender 1 gives "BENCH0001".
    std::snprintf(text, sizeof text, "%s%04d", prefix, number);
    return text;
}

// A fixed number of digits at text[at..at+count), or -1.
int digits(std::string_view text, size_t at, size_t count)
{
    // The bound is checked before any index, so a short text gives -1 instead of reading past its
    // end.
    if (text.size() < at + count)
        return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string senderHost(int sender) { return numbered("BENCH", sender); }

std::string senderUser(int sender) { return numbered("U", sender); }

std::string line(int sender, int message, int lineNumber)
{
    char head[32];
    std::snprintf(head, sizeof head, "s%04d m%04d l%d ", sender, message, lineNumber);
    std::string text = head;
    for (char c = 'a'; text.size() < 60; c = c == 'z' ? 'a' : char(c + 1))
        text += c;
    return text;
}

std::string message(int sender, int message)
{
    std::string bytes = senderHost(sender) + "\r\n";
    for (int l = 1; l <= LinesPerMessage; ++l)
        bytes += line(sender, message, l) + "\r\n";
    return bytes;
}

std::optional<LineId> parseLine(std::string_view text)
{
    // "sNNNN mNNNN lN "
    if (text.size() < 15 || text[0] != 's' || text[6] != 'm' || text[12] != 'l')
        return std::nullopt;
    const LineId id{digits(text, 1, 4), digits(text, 7, 4), digits(text, 13, 1)};
    if (id.sender < 0 || id.message < 0 || id.line < 1 || id.line > LinesPerMessage)
        return std::nullopt;
    // Rebuilding the line rejects any text that has the right head but a cut, longer or altered
    // tail.
    if (text != line(id.sender, id.message, id.line))
        return std::nullopt;
    return id;
}

std::optional<int> parseHost(std::string_view text)
{
    const int sender = text.size() == 9 && text.substr(0, 5) == "BENCH" ? digits(text, 5, 4) : -1;
    if (sender < 0)
        return std::nullopt;
    return sender;
}

void MessageReader::start(int sender)
{
    started_ = true;
    sender_ = sender;
    message_ = -1;
    seen_ = 0;
}

bool MessageReader::add(std::string_view text)
{
    const std::optional<LineId> id = parseLine(text);
    if (!started_ || !id || id->sender != sender_ || id->line != seen_ + 1
        || (message_ >= 0 && id->message != message_))
        return false;
    message_ = id->message;
    ++seen_;
    return true;
}

}  // namespace bench::wire
