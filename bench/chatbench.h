#pragma once
// A chat window as the program makes it, in this process, on a suite
// database of its own with a given list of workstations: the settings file
// points at it, the listener takes a free port, and the window is shown on
// the X server of DISPLAY.
#include "tests/chat/chatfixture.h"
#include "tests/support/boxwatcher.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace chat {
class TFChat;
}

namespace bench {

// The station rows and logged-in users of a list of count workstations
// whose chat is open: this machine's own first, then <prefix>NNNN with
// users U<NNNN>, listed in that order.
QString openChats(int count, const QString& prefix);
QByteArray stationName(const QString& prefix, int number);

// A free TCP port on all IPv4 addresses, at the moment of the call.
quint16 freePort();

class ChatBench {
public:
    explicit ChatBench(const QString& stationsSql);
    ~ChatBench();
    chat::TFChat& window() { return *window_; }
    quint16 port() const { return port_; }
    const chattest::SuiteDatabase& database() const { return *database_; }
    // Fails the benchmark when the program showed a message box.
    void requireNoBoxes() const;

private:
    testenv::WindowsRoot root_;
    std::unique_ptr<chattest::SuiteDatabase> database_;
    std::unique_ptr<testenv::BoxWatcher> boxes_;
    std::unique_ptr<chat::TFChat> window_;
    quint16 port_ = 0;
};

}  // namespace bench
