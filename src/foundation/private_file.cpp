#include "private_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra {

Q_LOGGING_CATEGORY(lcPrivateFile, "kelvra.files", QtInfoMsg)

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= std::size_t(written);
    }
    return true;
}

constexpr long millisecond = 1000000;

// A reader that checks whether a file changed by its size and modification time to the
// millisecond (as QSettings does) must see the new file as changed: when it was written within
// the same millisecond as the old one, it is dated one millisecond after it.
bool laterThanBefore(int fd, const QString& path)
{
    struct stat before
    {};
    struct stat now
    {};
    if (::lstat(QFile::encodeName(path).constData(), &before) != 0 || ::fstat(fd, &now) != 0)
        return true;
    const auto ms = [](const timespec& t) {
        return t.tv_sec * 1000LL + t.tv_nsec / millisecond;
    };
    if (ms(now.st_mtim) > ms(before.st_mtim))
        return true;
    timespec later = before.st_mtim;
    later.tv_nsec = (later.tv_nsec / millisecond + 1) * millisecond;
    if (later.tv_nsec >= 1000 * millisecond) {
        later.tv_sec += 1;
        later.tv_nsec -= 1000 * millisecond;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, later};
    return ::futimens(fd, times) == 0;
}

} // namespace

std::optional<QString> PrivateFile::replace(const QString& path, const QByteArray& contents)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // mkstemp makes the file with O_CREAT | O_EXCL and mode 0600: nothing that stood there, a
    // symbolic link included, is opened.
    QByteArray temporary = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
    Descriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (file.fd < 0) {
        const int error = errno;
        qCWarning(lcPrivateFile, "cannot make a new file next to %s: errno %d", qPrintable(path),
                  error);
        return systemReason(error);
    }
    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        qCWarning(lcPrivateFile, "cannot write %s: errno %d", qPrintable(path), error);
        return systemReason(error);
    };
    if (::fchmod(file.fd, S_IRUSR | S_IWUSR) != 0 || !writeAll(file.fd, contents) ||
        !laterThanBefore(file.fd, info.absoluteFilePath()) || ::fsync(file.fd) != 0)
        return fail(errno);
    if (::close(file.fd) != 0) {
        file.fd = -1;
        return fail(errno);
    }
    file.fd = -1;
    // rename() replaces the name at path, whatever it is; it never follows a link there.
    if (::rename(temporary.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) !=
        0)
        return fail(errno);
    // The rename itself reaches the disk with the folder.
    const Descriptor dir{::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
    qCDebug(lcPrivateFile, "replaced %s", qPrintable(path));
    return std::nullopt;
}

std::optional<QByteArray> PrivateFile::readRegular(const QString& path, std::size_t maxBytes)
{
    const Descriptor file{
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat status
    {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        std::size_t(status.st_size) > maxBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + at, std::size_t(bytes.size() - at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        at += got;
    }
    bytes.truncate(at);
    return bytes;
}

} // namespace kelvra
