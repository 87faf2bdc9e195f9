#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>

class QDBusPendingCallWatcher;

namespace kelvra {

// The computer's sleep as systemd-logind tells it on the system bus: its PrepareForSleep
// signal, and a delay lock on sleep that logind waits for (up to its InhibitDelayMaxUSec)
// before the computer goes to sleep. Nothing blocks: the lock is asked for asynchronously, and
// one that arrives when it is no longer wanted is released at once. Without a system bus or
// logind nothing is told and no lock is held.
class SystemSleep : public QObject
{
    Q_OBJECT

public:
    explicit SystemSleep(QObject* parent = nullptr);
    ~SystemSleep() override;

    // Asks for the lock unless it is held or asked for already.
    void hold();
    // Lets the computer sleep: the lock goes, also one still being asked for.
    void release();
    bool holding() const { return m_lock.isValid(); }

Q_SIGNALS:
    // The computer is about to sleep; the lock, if held, delays it until released.
    void aboutToSleep();
    // The computer woke up.
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    void locked(QDBusPendingCallWatcher* call);

    bool m_wanted = false;
    QPointer<QDBusPendingCallWatcher> m_pending;
    QDBusUnixFileDescriptor m_lock;
};

} // namespace kelvra
