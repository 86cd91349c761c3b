#pragma once
// The backup folder and file on this machine. A backup holds the whole suite
// database, and the server writes it under an account of its own (firebird,
// where the packaged server runs), so a folder made here is closed to every
// account but the one that runs the backup and the server's.
#include <QString>
#include <sys/types.h>

namespace backup {

struct MadeFolder {
    bool exists = false;  // the folder is there afterwards
    // What could not be done for the server's access, in the user's words;
    // empty when nothing went wrong.
    QString problem;
};

// Creates the folder and any missing parents; a trailing separator is
// ignored, and folders that exist already are left as they are. Each folder
// made is 0700; serverAccount (no one, when empty) may pass through a parent
// made here and write into the folder itself. The folder's default entries
// make each file in it readable and writable by its owner and the account
// that runs this program, and by no one else. An empty name throws.
MadeFolder forceDirectories(const QString& dir, const QString& serverAccount);

// What is at a path, so that a later look can tell whether something wrote
// there meanwhile.
struct FileMark {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;

    static FileMark of(const QString& path);
    bool operator==(const FileMark&) const = default;
};

// After a run that failed once the server had its start request: a file that
// this run left at the backup's path is removed, so that no incomplete file
// passes for a backup; before is what was there before the request.
// serverWrote says that the server's report named the file, so that it had
// begun it, also where this machine does not see it. Returns the note for
// the failure line, empty when there is nothing to say.
QString discardIncompleteBackup(const QString& file, const FileMark& before, bool serverWrote);

}  // namespace backup
