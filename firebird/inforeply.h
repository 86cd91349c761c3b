#pragma once
// The reply buffer of the client library's information calls
// (isc_database_info, isc_dsql_sql_info, isc_service_query): clusters of a
// one-byte item, a two-byte length (low byte first) and that many bytes,
// up to the byte isc_info_end. Nothing is read past the reply, and a
// cluster never reaches past it.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace fb {

class InfoReply {
public:
    struct Cluster {
        char item;
        QByteArrayView data;
    };

    // Reads the reply in place: it must outlive the reader, so a temporary
    // is refused.
    explicit InfoReply(QByteArrayView reply) : rest_(reply) {}
    explicit InfoReply(QByteArray&& reply) = delete;

    // The next cluster. None at isc_info_end, and none either where the
    // reply runs out before it or was cut (isc_info_truncated), or where a
    // cluster's length reaches past the reply; ended() tells these apart.
    std::optional<Cluster> next();
    // Whether the clusters ended at isc_info_end.
    bool ended() const { return ended_; }
    // Takes a one-byte flag that carries no length (the services manager's
    // isc_info_svc_timeout) when it comes next; whether it did.
    bool flag(char item);

    // A number as the library writes it into a cluster, and as
    // isc_vax_integer reads it: 1 to 4 bytes, low byte first, the last one
    // signed. Any other length gives 0.
    static qint32 integer(QByteArrayView data);

private:
    QByteArrayView rest_;
    bool ended_ = false;
    bool stopped_ = false;
};

}  // namespace fb
