#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace kelvra {

// The application's name on the session bus, which keeps it to one process per session: the
// process that owns the name serves org.freedesktop.Application, and a later launch asks it to
// show itself instead of starting a second copy. The interface on the bus is generated from
// dbus/org.freedesktop.Application.xml; it calls the slots below.
class ApplicationService : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    enum class Claim {
        owned, // this process is the application
        taken, // another process is
        noBus, // there is no session bus: run alone
    };

    static constexpr int callTimeout = 5000;

    // name is the application ID, e.g. "com.example.App"; its object path is derived from it.
    ApplicationService(const QString& name,
                       const QDBusConnection& bus = QDBusConnection::sessionBus(),
                       QObject* parent = nullptr);
    ~ApplicationService() override;

    // Asks the bus for the name, once at start before anything else is set up (the bus daemon
    // answers at once). The object is on the bus before the name, so no call is lost.
    Claim claim();

    // Asks the process that owns the name to show itself. false when it did not answer.
    bool activateOwner(const QVariantMap& platformData);

    // Activation data of this launch: the token that lets the other process's window take the
    // focus (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID).
    static QVariantMap launchPlatformData();

    const QString& name() const { return m_name; }
    const QDBusConnection& bus() const { return m_bus; }
    QString objectPath() const;

    // From the bus.
    void activate(const QVariantMap& platformData);

public Q_SLOTS:
    // The calls of org.freedesktop.Application, as the desktop's launchers also make them.
    void Activate(const QVariantMap& platformData);
    // The application opens no files: opening shows it.
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData);

Q_SIGNALS:
    // Another launch, or the desktop, asks the application to show itself.
    void activated(const QVariantMap& platformData);

private:
    // After the reply, so that the caller never waits for the window.
    void activateLater(const QVariantMap& platformData);

    QString m_name;
    QDBusConnection m_bus;
    bool m_exported = false;
};

} // namespace kelvra
