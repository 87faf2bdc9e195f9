/*
 * Watches logind's sleep signal and, on request, holds a lock that delays sleep. hold() asks for
 * the lock asynchronously and locked() receives it; release() gives it up. m_wanted records the
 * latest wish, so that a reply arriving after release() is not kept. Sleep and wake-up are passed
 * on as aboutToSleep() and resumed(), whether or not a lock is held.
 */
#include "system_sleep.h"

#include "vpn_logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kelvra {

namespace {

const QString logind = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");

// A lock is asked for within this time, or not at all.
constexpr int inhibitTimeoutMs = 5000;

} // namespace

SystemSleep::SystemSleep(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCInfo(lcVpn, "No system bus: the computer's sleep is not watched.");
        return;
    }
    // QtDBus finds the slot by its signature text, so prepareForSleep must remain a slot taking
    // one bool, as the signal carries.
    if (!bus.connect(logind, logindPath, manager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool))))
        qCWarning(lcVpn, "The computer's sleep cannot be watched: %s",
                  qUtf8Printable(bus.lastError().message()));
}

SystemSleep::~SystemSleep() = default;

// May be called repeatedly: a lock held or a request under way is not asked for twice. After
// hold(), release(), hold() during one request, its single reply is still kept.
void SystemSleep::hold()
{
    m_wanted = true;
    if (m_lock.isValid() || m_pending)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(logind, logindPath, manager, QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode, in this order. "delay" only postpones sleep up to
    // logind's own limit, where "block" would forbid it.
    call << QStringLiteral("sleep") << QStringLiteral("Kelvra VPN")
         << tr("The VPN tunnel is closed before the computer sleeps.") << QStringLiteral("delay");
    m_pending = new QDBusPendingCallWatcher(bus.asyncCall(call, inhibitTimeoutMs), this);
    QObject::connect(m_pending, &QDBusPendingCallWatcher::finished, this, &SystemSleep::locked);
}

void SystemSleep::locked(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    if (reply.isError()) {
        qCWarning(lcVpn, "logind gave no sleep lock: %s (%s)",
                  qUtf8Printable(reply.error().message()), qUtf8Printable(reply.error().name()));
        return;
    }
    if (!m_wanted) {
        qCInfo(lcVpn, "The sleep lock came when it was no longer wanted: released.");
        return;
    }
    m_lock = reply.value();
    qCInfo(lcVpn, "Holding a delay lock on sleep.");
}

// While a request is still under way there is nothing to close yet; clearing m_wanted makes
// locked() drop the descriptor when it comes.
void SystemSleep::release()
{
    m_wanted = false;
    if (!m_lock.isValid())
        return;
    // The lock lasts as long as any copy of its descriptor is open; this is the only one.
    m_lock = QDBusUnixFileDescriptor();
    qCInfo(lcVpn, "Released the delay lock on sleep.");
}

// The lock is left untouched here, so a delayed sleep goes on waiting, within logind's limit,
// until release() is called.
void SystemSleep::prepareForSleep(bool start)
{
    qCInfo(lcVpn, "logind: the computer %s.", start ? "is going to sleep" : "woke up");
    if (start)
        Q_EMIT aboutToSleep();
    else
        Q_EMIT resumed();
}

} // namespace kelvra
