#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// An item that another client of the Secret Service finds.
struct ClientItem
{
    QString label;
    QString secret;
};

// The items secret-tool finds by attributes (name, value, ...), unlocking what it must, with
// their secrets. secret-tool meets KWallet's session faults too, where a secret is lost on the
// way, and does not try again: this does, up to three times.
inline QList<ClientItem> secretToolSearch(const QStringList& attributes)
{
    using namespace Qt::StringLiterals;
    QList<ClientItem> items;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess tool;
        tool.start(u"secret-tool"_s,
                   QStringList{u"search"_s, u"--all"_s, u"--unlock"_s} + attributes);
        const bool finished = tool.waitForFinished(10000);
        items.clear();
        int secrets = 0;
        const QString output = QString::fromUtf8(tool.readAllStandardOutput());
        for (const QString& line : output.split(u'\n')) {
            if (line.startsWith(u'[')) {
                items.append(ClientItem());
            } else if (!items.isEmpty() && line.startsWith(u"label = ")) {
                items.last().label = line.mid(8);
            } else if (!items.isEmpty() && line.startsWith(u"secret = ")) {
                items.last().secret = line.mid(9);
                ++secrets;
            }
        }
        if (finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 &&
            secrets == items.size())
            break;
    }
    return items;
}

// The secrets a desktop's network agent finds for the VPN password of connection uuid.
inline QStringList desktopAgentSecrets(const QString& uuid)
{
    using namespace Qt::StringLiterals;
    QStringList secrets;
    for (const ClientItem& item : secretToolSearch(
             {u"xdg:schema"_s, u"org.freedesktop.NetworkManager.Connection"_s, u"connection-uuid"_s,
              uuid, u"setting-name"_s, u"vpn"_s, u"setting-key"_s, u"password"_s}))
        secrets << item.secret;
    return secrets;
}
