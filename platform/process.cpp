#include "platform/process.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr unsigned Started = 33;

unsigned windowsError(int error)
{
    switch (error) {
    case ENOENT: return 2;  // ERROR_FILE_NOT_FOUND
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return 3;  // ERROR_PATH_NOT_FOUND
    case ENOEXEC:
    case ELIBBAD:
    case EINVAL: return 11;  // ERROR_BAD_FORMAT
    case ENOMEM:
    case EAGAIN:
    case E2BIG: return 0;  // out of memory or resources
    default: return 5;  // ERROR_ACCESS_DENIED
    }
}

class Pipe {
public:
    Pipe() { ok_ = ::pipe2(fds_, O_CLOEXEC) == 0; }
    ~Pipe() { closeRead(); closeWrite(); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return ok_; }
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }
    void closeRead() { closeFd(fds_[0]); }
    void closeWrite() { closeFd(fds_[1]); }

private:
    static void closeFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

// Runs in the grandchild, after fork: only async-signal-safe calls.
[[noreturn]] void execDetached(const char* file, char* const argv[], int reportFd)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // WinExec passes no handles on; the report pipe closes itself on exec.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    ::execv(file, argv);
    const int error = errno;
    (void)!::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

unsigned winExec(const QString& path, int /*showMode*/)
{
    QByteArray file = QFile::encodeName(path);
    char* const argv[] = {file.data(), nullptr};

    Pipe report;
    if (!report.ok())
        return 0;
    // Two forks: the program is adopted by init, which reaps it, and gets a
    // session of its own, so it outlives us and leaves no zombie.
    const pid_t child = ::fork();
    if (child < 0)
        return 0;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            execDetached(file.constData(), argv, report.writeEnd());
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(report.writeEnd(), &error, sizeof error);
        }
        ::_exit(0);
    }
    report.closeWrite();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe reaches its end without data once exec has succeeded.
    int error = 0;
    ssize_t got;
    while ((got = ::read(report.readEnd(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == sizeof error ? windowsError(error) : Started;
}

QString executablePath()
{
    QByteArray buffer(256, '\0');
    for (;;) {
        const ssize_t size = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (size < 0)
            return QString();
        if (size < buffer.size())
            return QFile::decodeName(buffer.first(size));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
