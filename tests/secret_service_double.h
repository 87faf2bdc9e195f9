#pragma once

// tools/secret-service-double as the keyring of a test, on a bus with no provider of its own
// (tools/with-secret-service --bus-only), started with the faults a case asks for; the test names
// the double in KELVRA_SECRET_SERVICE_DOUBLE.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

inline bool providerOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.secrets"));
}

// The double as the keyring, with the faults a case asks for and the item it holds at the start.
class SecretServiceDouble
{
public:
    SecretServiceDouble(const QStringList& faults, const QJsonArray& items)
    {
        QFile state(statePath());
        if (!state.open(QIODevice::WriteOnly) ||
            state.write(QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson()) < 0)
            return;
        state.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(qEnvironmentVariable("KELVRA_SECRET_SERVICE_DOUBLE"),
                        faults + QStringList{QStringLiteral("--state-file"), statePath()});
    }
    ~SecretServiceDouble()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
        // The next case's double can take the name only once the bus has let go of it.
        (void)QTest::qWaitFor([] { return !providerOnBus(); }, 5000);
    }
    SecretServiceDouble(const SecretServiceDouble&) = delete;
    SecretServiceDouble& operator=(const SecretServiceDouble&) = delete;

    // Whether it came to own the provider's name.
    bool started()
    {
        (void)QTest::qWaitFor(
            [this] { return providerOnBus() || m_process.state() == QProcess::NotRunning; }, 10000);
        return m_process.state() == QProcess::Running && providerOnBus();
    }

    // Its items and how many sessions it opened, sends it failed and reads it garbled.
    QJsonObject state() const
    {
        QFile file(statePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QJsonArray items() const { return state()[QStringLiteral("items")].toArray(); }

private:
    QString statePath() const { return m_dir.filePath(QStringLiteral("state.json")); }

    QTemporaryDir m_dir;
    QProcess m_process;
};
