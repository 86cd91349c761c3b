#pragma once
// The header lines of the conversation pane, above each message: the one a
// peer sent and the one this chat sent. time is the regional long time text.
#include <QString>

namespace chat {

// "<user> -> -<time> - <host name>"; user is empty when the sender is not
// in the list.
QString receivedHeader(const QString& user, const QString& time, const QString& hostName);
// "PARA - <peer> - <time>"; peer is the chosen row's user, or its workstation
// name when it has no user.
QString sentHeader(const QString& peer, const QString& time);

}  // namespace chat
