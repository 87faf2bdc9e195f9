#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace kelvra {

// A file of the user's that only the user may read, written whole. The new contents go into a
// new file next to it (made exclusively, readable and writable by the user only), reach the
// disk, and then take the old one's place in one rename. Whatever stands at the path is
// replaced, never written through: a symbolic link there is replaced by the file, and what it
// pointed to is left alone. A write that fails leaves the old file as it was.
class PrivateFile
{
public:
    // Nothing when the contents are in place; otherwise the system's reason ("Permission
    // denied").
    [[nodiscard]] static std::optional<QString> replace(const QString& path,
                                                        const QByteArray& contents);

    // The contents of the file at path (or that a link there points to) when it is a regular
    // file of at most maxBytes; nothing otherwise, and never a wait on a pipe or a device.
    static std::optional<QByteArray> readRegular(const QString& path, std::size_t maxBytes);
};

} // namespace kelvra
