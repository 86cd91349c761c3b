#pragma once
// The backup service component over the services manager of a server.
#include "firebird/stallwatch.h"

#include <ibase.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <set>

namespace fb {

// Every call waits at most stallTimeout for the server. An error status of
// the start or of a report query, and a call that waited past that bound,
// end the attachment (a detach request, which frees the connection) before
// they throw.
class BackupService {
public:
    static constexpr int ReplyBufferSize = 32000;
    // How long one call may wait for the server. gbak can print nothing for
    // minutes (it reports every 10,000 rows, and rows can be large), so a
    // report query asks the server to answer within ReportPollInterval
    // whether or not a line came: the bound measures the server and the
    // network, not gbak's pace.
    static constexpr std::chrono::milliseconds DefaultStallTimeout = std::chrono::minutes(3);
    static constexpr std::chrono::seconds ReportPollInterval{10};

    // Making one loads the client library.
    BackupService();
    ~BackupService();  // detaches when attached
    BackupService(const BackupService&) = delete;
    BackupService& operator=(const BackupService&) = delete;

    // The server's address; the services manager is "<serverName>:service_mgr".
    QString serverName;
    // "user_name=..." and "password=..." lines.
    QStringList params;
    bool loginPrompt = false;
    bool verbose = true;
    bool noGarbageCollection = true;
    QString databaseName;
    QStringList backupFile;
    // A call that gets no reply for this long throws ClientError "No reply
    // from the server for <n> seconds".
    std::chrono::milliseconds stallTimeout = DefaultStallTimeout;

    // Attach: isc_service_attach with an SPB of the current version holding
    // the user name and the password.
    void attach();
    void detach();
    bool active() const { return handle_ != 0; }

    // isc_service_start with isc_action_svc_backup, isc_spb_dbname,
    // isc_spb_options (no garbage collection), isc_spb_verbose and
    // isc_spb_bkp_file, in this order. An empty databaseName is refused
    // before anything is sent (ClientError).
    void serviceStart();
    // The next line of the report, through isc_service_query for
    // isc_info_svc_line; a line of length 0 marks the end of the report and
    // sets eof(). Each query carries isc_info_svc_timeout (ReportPollInterval,
    // or less when stallTimeout is shorter): a reply that only says no line
    // came in that time is asked again. A reply of another form throws
    // ClientError; an error status throws InterBaseError.
    QString getNextLine();
    bool eof() const { return eof_; }

private:
    // Runs call bounded by stallTimeout on the attachment's sockets; true
    // when the bound passed.
    bool bounded(const std::function<void()>& call);
    // A request over the attachment, bounded; on a failure the attachment is
    // ended and the error thrown.
    void exchange(const std::function<void(ISC_STATUS*)>& call);
    // Detaches whatever the server can still answer, so that the library
    // lets go of the connection; the handle is gone afterwards.
    void drop() noexcept;
    [[noreturn]] void throwStalled() const;

    isc_svc_handle handle_ = 0;
    bool eof_ = false;
    std::set<int> connection_;  // the attachment's sockets
    StallWatch watch_;
};

}  // namespace fb
