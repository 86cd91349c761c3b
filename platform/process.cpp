#include "platform/process.h"

#include "platform/socketfd.h"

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

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    SocketFd reportRead(ends[0]);
    SocketFd reportWrite(ends[1]);
    // Two forks: the program is adopted by init, which reaps it, and gets a
    // session of its own, so it outlives us and leaves no zombie.
    const pid_t child = ::fork();
    if (child < 0)
        return 0;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            execDetached(file.constData(), argv, reportWrite.get());
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(reportWrite.get(), &error, sizeof error);
        }
        ::_exit(0);
    }
    reportWrite.reset();
    int status = 0;
    retryInterrupted([&] { return ::waitpid(child, &status, 0); });

    // The pipe reaches its end without data once exec has succeeded.
    int error = 0;
    const ssize_t got = retryInterrupted([&] { return ::read(reportRead.get(), &error, sizeof error); });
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
