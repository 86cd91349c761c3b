/*
 * Builds test data and a live chat window for the benchmarks. openChats returns SQL text that
 * ChatBench hands to its own suite database, whose settings are then written into the root. The
 * message-box watcher is created before the window, so boxes raised while the window is built are
 * caught by the first requireNoBoxes. The window then gets a free port and is shown. The
 * destructor closes the window and clears the global SelectedMachine.
 */
#include "bench/chatbench.h"

#include "bench/measure.h"
#include "chat/UChat.h"

#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

namespace bench {

QByteArray stationName(const QString& prefix, int number)
{
    // Number 7 with prefix "EST" gives "EST0007"; numbers of five digits or more keep all their
    // digits.
    return (prefix + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'))).toLatin1();
}

QString openChats(int count, const QString& prefix)
{
    QString sql = chattest::stationRow(1, QString::fromLocal8Bit(chattest::hostName()), QStringLiteral("S"))
                  + chattest::loggedUser(1, QStringLiteral("EU"), 1);
    // Row 1 is this machine, so count 1000 adds EST0001 to EST0999 with codes 2 to 1000, and the
    // peer EST0999 is the last row.
    for (int number = 1; number < count; ++number) {
        const int code = number + 1;
        sql += chattest::stationRow(code, QString::fromLatin1(stationName(prefix, number)), QStringLiteral("S"))
               + chattest::loggedUser(code, QStringLiteral("U%1").arg(number, 4, 10, QLatin1Char('0')), code);
    }
    return sql;
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::AnyIPv4, 0))
        fail(QStringLiteral("no free port"));
    // The probe closes at the end of the call, so the port is free only until another process
    // binds it.
    return probe.serverPort();
}

ChatBench::ChatBench(const QString& stationsSql)
{
    database_ = std::make_unique<chattest::SuiteDatabase>(stationsSql);
    database_->writeSettings(root_);
    boxes_ = std::make_unique<testenv::BoxWatcher>();
    window_ = std::make_unique<chat::TFChat>();
    requireNoBoxes();
    port_ = freePort();
    window_->edtLocalPort->setText(QString::number(port_));
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        fail(QStringLiteral("the chat window was not shown"));
}

ChatBench::~ChatBench()
{
    window_->close();
    window_.reset();
    chat::SelectedMachine.clear();
}

void ChatBench::requireNoBoxes() const
{
    if (!boxes_->boxes().isEmpty())
        fail(QStringLiteral("the chat showed message boxes: ") + boxes_->summary());
}

}  // namespace bench
