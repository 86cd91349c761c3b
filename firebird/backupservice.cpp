/*
 * Runs a server's backup through the services API: attach opens the services manager, serviceStart
 * sends the backup request, and getNextLine reads the report until eof(). Every server call runs
 * under watch_, bounded by stallTimeout, and watches the TCP sockets that attach recorded in
 * connection_. A stall, or an error status from the start or from a report query, drops the
 * attachment before throwing, so active() is then false and attach must be called again.
 */
#include "firebird/backupservice.h"

#include "firebird/client.h"
#include "firebird/errors.h"
#include "firebird/inforeply.h"
#include "firebird/spb.h"
#include "firebird/status.h"

#include <algorithm>
#include <vector>

namespace fb {

namespace {

ClientError notAttached() { return ClientError(QStringLiteral("Cannot perform operation -- service is not attached")); }

}  // namespace

// Loading the library here means a missing client library throws when the component is made, not
// at attach.
BackupService::BackupService() { ClientLibrary::instance(); }

BackupService::~BackupService() { drop(); }

void BackupService::attach()
{
    // Over an attachment that is still open nothing is sent.
    if (handle_)
        return;
    const ClientLibrary& api = ClientLibrary::instance();
    // Throws before anything is sent when the library lacks the services API.
    api.requireServices();
    const QByteArray spb = serviceAttachBlock(params);
    const QByteArray service = (serverName + QStringLiteral(":service_mgr")).toLocal8Bit();
    // The connection is made inside the call: whatever TCP socket is new
    // when the bound passes is its.
    const std::set<int> before = tcpSockets();
    Status status;
    // True when the call outlasted stallTimeout; the watched sockets are those opened since
    // before.
    const bool stalled = watch_.run(stallTimeout, [before] { return tcpSocketsSince(before); }, [&] {
        api.isc_service_attach(status.data(), static_cast<unsigned short>(service.size()), service.constData(),
                               &handle_, static_cast<unsigned short>(spb.size()), spb.constData());
    });
    // Only a successful attach records its sockets, and every later bounded call watches them.
    if (!status.failed())
        connection_ = tcpSocketsSince(before);
    if (stalled) {
        drop();
        throwStalled();
    }
    status.checkReleasing(handle_);
}

void BackupService::detach()
{
    if (!handle_)
        return;
    Status status;
    const bool stalled = bounded([&] { ClientLibrary::instance().isc_service_detach(status.data(), &handle_); });
    // The handle is gone whatever the server answered.
    handle_ = 0;
    connection_.clear();
    // A stall throws before the server's status is looked at; in both cases the handle is already
    // cleared.
    if (stalled)
        throwStalled();
    status.check();
}

void BackupService::drop() noexcept
{
    if (!handle_)
        return;
    Status ignored;
    bounded([&] { ClientLibrary::instance().isc_service_detach(ignored.data(), &handle_); });
    handle_ = 0;
    connection_.clear();
}

bool BackupService::bounded(const std::function<void()>& call)
{
    // The watch gets a copy of the attachment's sockets as they stand when the call begins.
    return watch_.run(stallTimeout, [sockets = connection_] { return sockets; }, call);
}

void BackupService::throwStalled() const
{
    // With the default three minutes, the message says 180 seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stallTimeout).count();
    throw ClientError(QStringLiteral("No reply from the server for %1 seconds").arg(seconds));
}

void BackupService::exchange(const std::function<void(ISC_STATUS*)>& call)
{
    Status status;
    const bool stalled = bounded([&] { call(status.data()); });
    if (stalled) {
        drop();
        throwStalled();
    }
    // Dropping before check means no handle is left when the error is thrown.
    if (status.failed()) {
        drop();
        status.check();
    }
}

void BackupService::serviceStart()
{
    if (!handle_)
        throw notAttached();
    if (databaseName.isEmpty())
        throw ClientError(QStringLiteral("Start Params Error"));
    ServiceRequest request(isc_action_svc_backup);
    request.addString(isc_spb_dbname, databaseName.toLocal8Bit());
    // The options item always goes out, as 0 when garbage collection is allowed.
    request.addNumber(isc_spb_options, noGarbageCollection ? isc_spb_bkp_no_garbage_collect : 0);
    if (verbose)
        request.addFlag(isc_spb_verbose);
    // One isc_spb_bkp_file is added per entry, in list order.
    for (const QString& file : backupFile)
        request.addString(isc_spb_bkp_file, file.toLocal8Bit());
    // Cleared so that eof() refers only to this backup's report.
    eof_ = false;
    const QByteArray& buffer = request.buffer();
    exchange([&](ISC_STATUS* status) {
        ClientLibrary::instance().isc_service_start(status, &handle_, nullptr,
                                                    static_cast<unsigned short>(buffer.size()), buffer.constData());
    });
}

QString BackupService::getNextLine()
{
    if (!handle_)
        throw notAttached();
    const ClientLibrary& api = ClientLibrary::instance();
    // Within half the stall bound, so that a healthy server always answers
    // in time; the server counts in whole seconds.
    const auto poll = std::clamp(std::chrono::duration_cast<std::chrono::seconds>(stallTimeout / 2),
                                 std::chrono::seconds(1), std::chrono::seconds(ReportPollInterval));
    // The item, a two-byte length and the number, low byte first.
    QByteArray send;
    // With the default three minutes, poll is 90 s clamped down to 10; a 1.5 s stallTimeout halves
    // to 0 whole seconds and is raised to 1.
    send.append(char(isc_info_svc_timeout)).append(char(4)).append(char(0));
    // A poll of 10 gives the bytes 10, 0, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        send.append(char((quint32(poll.count()) >> shift) & 0xFF));
    const char items[] = {isc_info_svc_line};
    const auto unexpected = [] { return ClientError(QStringLiteral("Unexpected Output buffer value")); };
    for (;;) {
        // A fresh zeroed buffer for each query, so nothing from a previous reply remains.
        std::vector<char> reply(ReplyBufferSize, 0);
        exchange([&](ISC_STATUS* status) {
            api.isc_service_query(status, &handle_, nullptr, static_cast<unsigned short>(send.size()),
                                  send.constData(), sizeof items, items,
                                  static_cast<unsigned short>(reply.size()), reply.data());
        });
        InfoReply info(QByteArrayView(reply.data(), qsizetype(reply.size())));
        const auto line = info.next();
        // The line, the flag when the server's wait passed, and the end of
        // the reply.
        if (!line || line->item != isc_info_svc_line)
            throw unexpected();
        // The flag tells whether the server's wait passed before a line came.
        const bool waitPassed = info.flag(isc_info_svc_timeout);
        // Any further item, or a reply without its end marker, is of an unexpected form.
        if (info.next() || !info.ended())
            throw unexpected();
        // An empty line after the wait passed means no line has come yet, so the query is sent
        // again.
        if (waitPassed && line->data.isEmpty())
            continue;
        // An empty line without that flag ends the report.
        if (line->data.isEmpty())
            eof_ = true;
        return QString::fromLocal8Bit(line->data);
    }
}

}  // namespace fb
