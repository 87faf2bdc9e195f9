#pragma once

#include <QString>

#include <optional>

namespace kelvra {

// The user's autostart entry for an application: a desktop entry in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart), which the desktop runs at login.
class AutostartEntry
{
public:
    struct Contents
    {
        QString name;
        QString comment;
        QString iconName;
        // The program and its arguments, as the program's name when it is the one found on
        // PATH, otherwise by its full path (see execLine()).
        QString program;
        QString programPath;
        QString arguments;
    };

    // id names the file: <id>.desktop.
    explicit AutostartEntry(const QString& id);

    QString path() const;

    // Whether the desktop will start the application at login: the entry is there and was not
    // switched off in the desktop's own settings (Hidden=true, X-GNOME-Autostart-enabled=false).
    bool isEnabled() const;

    // Writes the entry (replacing one switched off elsewhere), or removes it. The reason in
    // words when that fails.
    std::optional<QString> enable(const Contents& contents);
    std::optional<QString> disable();

    // The Exec line: the program by name when programPath is what PATH finds for it, else its
    // full path, quoted as desktop entries require.
    static QString execLine(const Contents& contents);

    // The entry's text.
    static QByteArray text(const Contents& contents);

private:
    QString m_id;
};

} // namespace kelvra
