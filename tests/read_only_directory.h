#pragma once

// A directory nobody may write into, for the life of the object: its write permission is
// taken away, and when the tests run as root, the calling thread also gives up the
// capabilities that let root write anyway. Everything is put back at the end.

#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvra {

class ReadOnlyDirectory
{
public:
    explicit ReadOnlyDirectory(const QString& path)
        : m_path(path)
        , m_permissions(QFile::permissions(path))
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        setOverrides(false);
    }
    ~ReadOnlyDirectory()
    {
        setOverrides(true);
        QFile::setPermissions(m_path, m_permissions);
    }
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

private:
    // Capabilities are per thread: this thread alone loses them.
    static void setOverrides(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (on)
            data[0].effective |= data[0].permitted & bits;
        else
            data[0].effective &= ~bits;
        syscall(SYS_capset, &header, data);
    }

    QString m_path;
    QFile::Permissions m_permissions;
};

} // namespace kelvra
