#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra {

// Desktop notifications through the session's notification server
// (org.freedesktop.Notifications). Every call is asynchronous and bounded in time: a server
// that is missing or slow holds nothing up, and a notice it does not take is dropped.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    // The longest body sent; the rest is cut.
    static constexpr qsizetype maxBodyLength = 400;
    static constexpr int callTimeout = 5000;

    struct Notice
    {
        QString summary;
        // Plain text: whatever it holds is shown as typed.
        QString body;
        // A notice replaces the one of the same topic still on screen; empty: none.
        QString topic;
        // Whether a click on it opens the application; not for one sent as the app ends.
        bool opensApp = true;
    };

    // appName and iconName for every notice; desktopEntry names the desktop file (without
    // ".desktop") so that the desktop groups the notices under the application.
    DesktopNotifications(const QString& appName, const QString& iconName,
                         const QString& desktopEntry,
                         const QDBusConnection& bus = QDBusConnection::sessionBus(),
                         QObject* parent = nullptr);

    void show(const Notice& notice);

    // Whether notices are still on their way to the server.
    bool isSending() const { return m_inFlight > 0; }

    // The body as sent: cut to maxBodyLength, escaped for a server that reads markup (the
    // server says so when first asked, before the first notice).
    static QString plainTextBody(const QString& text, bool serverReadsMarkup);

Q_SIGNALS:
    // The user clicked one of our notices, of topic.
    void clicked(const QString& topic);
    // Every notice shown so far reached the server or was given up.
    void sent();

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    void send(const Notice& notice);
    void finished();

    QString m_appName;
    QString m_iconName;
    QString m_desktopEntry;
    QDBusConnection m_bus;
    // Unknown until the server answered.
    std::optional<bool> m_readsMarkup;
    bool m_asking = false;
    QList<Notice> m_waiting;
    int m_inFlight = 0;
    QHash<QString, uint> m_topicIds;
    // Ours on screen, with their topics.
    QHash<uint, QString> m_ours;
};

} // namespace kelvra
