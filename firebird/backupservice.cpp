#include "firebird/backupservice.h"

#include "firebird/client.h"
#include "firebird/errors.h"
#include "firebird/spb.h"
#include "firebird/status.h"

#include <vector>

namespace fb {

namespace {

ClientError notAttached() { return ClientError(QStringLiteral("Cannot perform operation -- service is not attached")); }

}  // namespace

BackupService::BackupService() { ClientLibrary::instance(); }

BackupService::~BackupService()
{
    if (handle_) {
        Status status;
        ClientLibrary::instance().isc_service_detach(status.data(), &handle_);
    }
}

void BackupService::attach()
{
    // Over an attachment that is still open nothing is sent.
    if (handle_)
        return;
    const ClientLibrary& api = ClientLibrary::instance();
    api.requireServices();
    const QByteArray spb = serviceAttachBlock(params);
    const QByteArray service = (serverName + QStringLiteral(":service_mgr")).toLocal8Bit();
    Status status;
    api.isc_service_attach(status.data(), static_cast<unsigned short>(service.size()), service.constData(), &handle_,
                           static_cast<unsigned short>(spb.size()), spb.constData());
    status.checkReleasing(handle_);
}

void BackupService::detach()
{
    if (!handle_)
        return;
    Status status;
    ClientLibrary::instance().isc_service_detach(status.data(), &handle_);
    // The handle is gone whatever the server answered.
    handle_ = 0;
    status.check();
}

void BackupService::serviceStart()
{
    if (!handle_)
        throw notAttached();
    if (databaseName.isEmpty())
        throw ClientError(QStringLiteral("Start Params Error"));
    ServiceRequest request(isc_action_svc_backup);
    request.addString(isc_spb_dbname, databaseName.toLocal8Bit());
    request.addNumber(isc_spb_options, noGarbageCollection ? isc_spb_bkp_no_garbage_collect : 0);
    if (verbose)
        request.addFlag(isc_spb_verbose);
    for (const QString& file : backupFile)
        request.addString(isc_spb_bkp_file, file.toLocal8Bit());
    eof_ = false;
    Status status;
    ClientLibrary::instance().isc_service_start(status.data(), &handle_, nullptr,
                                                static_cast<unsigned short>(request.buffer().size()),
                                                request.buffer().constData());
    // A failure counts as a dropped attachment; no detach request is sent.
    status.checkReleasing(handle_);
}

QString BackupService::getNextLine()
{
    if (!handle_)
        throw notAttached();
    const ClientLibrary& api = ClientLibrary::instance();
    const char items[] = {isc_info_svc_line};
    std::vector<char> reply(ReplyBufferSize, 0);
    Status status;
    api.isc_service_query(status.data(), &handle_, nullptr, 0, nullptr, sizeof items, items,
                          static_cast<unsigned short>(reply.size()), reply.data());
    status.checkReleasing(handle_);
    const auto unexpected = [] { return ClientError(QStringLiteral("Unexpected Output buffer value")); };
    if (reply[0] != isc_info_svc_line)
        throw unexpected();
    const int length = int(api.isc_vax_integer(reply.data() + 1, 2));
    if (length < 0 || 3 + length >= int(reply.size()) || reply[3 + length] != isc_info_end)
        throw unexpected();
    if (length == 0)
        eof_ = true;
    return QString::fromLocal8Bit(QByteArray(reply.data() + 3, length));
}

}  // namespace fb
