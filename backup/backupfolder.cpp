#include "backup/backupfolder.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace backup {

namespace {

const QString NoSuchAccountText = QStringLiteral("a conta %1 do servidor não existe nesta máquina");
const QString NoAccessText = QStringLiteral("não foi possível dar à conta %1 acesso a %2: %3");
const QString NotClosedText = QStringLiteral("não foi possível fechar os arquivos de %1 às outras contas: %2");
const QString RemovedText = QStringLiteral("o arquivo incompleto %1 foi apagado");
const QString MayBeIncompleteText = QStringLiteral("o arquivo %1 pode estar incompleto");

std::optional<uid_t> uidOf(const QString& account)
{
    const QByteArray name = account.toLocal8Bit();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->pw_uid;
}

// errno of a failed call; 0 on success.
int setAcl(const QString& path, acl_type_t type, const QString& text)
{
    const acl_t acl = ::acl_from_text(text.toLatin1().constData());
    if (!acl)
        return errno;
    const int result = ::acl_set_file(QFile::encodeName(path).constData(), type, acl);
    const int error = result == 0 ? 0 : errno;
    ::acl_free(acl);
    return error;
}

// The folders of path that do not exist yet, the outermost first.
QStringList missingFolders(const QString& path)
{
    QStringList missing;
    for (QString folder = path; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return missing;
}

}  // namespace

MadeFolder forceDirectories(const QString& dir, const QString& serverAccount)
{
    if (dir.isEmpty())
        throw platform::Exception("Unable to create directory");
    const QString target = QDir::cleanPath(QDir().absoluteFilePath(dir));

    MadeFolder made;
    const uid_t self = ::geteuid();
    // Only an account other than this one, and not root, needs entries of
    // its own: root passes anyway.
    bool serverEntries = false;
    uid_t server = 0;
    if (!serverAccount.isEmpty()) {
        if (const std::optional<uid_t> uid = uidOf(serverAccount)) {
            server = *uid;
            serverEntries = server != self && server != 0;
        } else {
            made.problem = NoSuchAccountText.arg(serverAccount);
        }
    }

    for (const QString& folder : missingFolders(target)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;  // made by someone else meanwhile: not ours to change
            return made;
        }
        const bool last = folder == target;
        if (serverEntries) {
            const QString rights = last ? QStringLiteral("rwx") : QStringLiteral("--x");
            const int error = setAcl(folder, ACL_TYPE_ACCESS,
                                     QStringLiteral("u::rwx,g::---,o::---,u:%1:%2,m::%2").arg(server).arg(rights));
            if (error != 0 && made.problem.isEmpty())
                made.problem = NoAccessText.arg(serverAccount, folder, QString::fromLocal8Bit(std::strerror(error)));
        }
        // Without default entries a file takes the server's umask, 0644 as
        // the packaged server has it: readable by every account.
        if (last) {
            const int error = setAcl(folder, ACL_TYPE_DEFAULT,
                                     self == 0 ? QStringLiteral("u::rwx,g::---,o::---")
                                               : QStringLiteral("u::rwx,g::---,o::---,u:%1:rwx,m::rwx").arg(self));
            if (error != 0 && made.problem.isEmpty())
                made.problem = NotClosedText.arg(folder, QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    made.exists = QFileInfo(target).isDir();
    return made;
}

FileMark FileMark::of(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

QString discardIncompleteBackup(const QString& file, const FileMark& before, bool serverWrote)
{
    const FileMark after = FileMark::of(file);
    if (after.exists && after != before)
        return QFile::remove(file) ? RemovedText.arg(file) : MayBeIncompleteText.arg(file);
    // Nothing written here, though the server named the file: it wrote it
    // where this machine does not see it (a server elsewhere, where the
    // folder Gravolin made here is another one), or it removed what it had
    // written itself. This machine cannot tell the two apart, so the line
    // keeps the warning.
    return serverWrote ? MayBeIncompleteText.arg(file) : QString();
}

}  // namespace backup
