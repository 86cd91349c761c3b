#include "platform/settingsfile.h"

#include "platform/socketfd.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<QByteArray> readSettingsFile(const QString& path, qsizetype maxSize)
{
    // Non-blocking, so that opening a FIFO returns at once; the check below
    // then turns it away.
    const QByteArray name = QFile::encodeName(path);
    SocketFd fd(retryInterrupted([&] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
    if (!fd.valid())
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxSize)
        return std::nullopt;

    // The file may grow while it is read: no more than maxSize is taken.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > maxSize)
                return std::nullopt;
            bytes.resize(std::min(bytes.size() * 2, maxSize + 1));
        }
        const ssize_t n = retryInterrupted([&] { return ::read(fd.get(), bytes.data() + got, size_t(bytes.size() - got)); });
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxSize)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

}  // namespace platform
