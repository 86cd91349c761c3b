/*
 * Builds the two header lines of the conversation pane by plain joining; no part is checked, so an
 * empty part leaves its separators standing.
 */
#include "chat/headers.h"

namespace chat {

QString receivedHeader(const QString& user, const QString& time, const QString& hostName)
{
    return user + QStringLiteral(" -> -") + time + QStringLiteral(" - ") + hostName;
}

QString sentHeader(const QString& peer, const QString& time)
{
    return QStringLiteral("PARA - ") + peer + QStringLiteral(" - ") + time;
}

}  // namespace chat
