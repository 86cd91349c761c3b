#pragma once
// The backup service component over the services manager of a server.
#include <ibase.h>

#include <QString>
#include <QStringList>

namespace fb {

class BackupService {
public:
    static constexpr int ReplyBufferSize = 32000;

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
    // One isc_service_query for isc_info_svc_line; a line of length 0 marks
    // the end of the report and sets eof(). A reply of another form throws
    // ClientError; an error status throws InterBaseError (and the
    // attachment counts as dropped).
    QString getNextLine();
    bool eof() const { return eof_; }

private:
    isc_svc_handle handle_ = 0;
    bool eof_ = false;
};

}  // namespace fb
