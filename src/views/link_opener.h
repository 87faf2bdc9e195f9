#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>
#include <QUrl>

namespace kelvra {

// Hands a web page to the desktop's browser and says so when nothing could open it (no
// browser, no opener program), so that the screen can tell the user where to go instead.
class LinkOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Empty, or what went wrong with the last link, the link included.
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)

public:
    using QObject::QObject;

    QString failure() const { return m_failure; }

    // Only http and https links are opened; any other is refused as a failure.
    Q_INVOKABLE bool open(const QUrl& link);

Q_SIGNALS:
    void failureChanged();

private:
    void setFailure(const QString& failure);

    QString m_failure;
};

} // namespace kelvra
