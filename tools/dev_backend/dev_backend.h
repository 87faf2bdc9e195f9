#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <utility>

class QTcpSocket;

namespace kelvra {

// A loopback HTTP/1.1 server that plays the account backend: GET /api/v1/snapshot answers with
// a snapshot document, other paths with whatever was set up with setRoute(). Every reply closes
// its connection. Used by developers through kelvra-dev-backend and in-process by the tests as
// their real HTTP server; it runs on the event loop of the thread that owns it.
class DevBackend : public QObject
{
    Q_OBJECT

public:
    // How requests are answered. Every mode reads and records the request first.
    enum class Fault {
        None,        // normal routing
        FixedStatus, // every request gets the status of setFixedStatus()
        Stall,       // never answer, keep the connection open
        NotHttp,     // answer with a few lines of text that are not HTTP, then close
        Close,       // close without any answer
    };
    Q_ENUM(Fault)

    struct Request
    {
        QByteArray method;
        QByteArray path;   // the request target as sent, query included
        QByteArray accept; // the Accept header; empty if none (several are joined with ", ")
        QList<std::pair<QByteArray, QByteArray>> headers; // names as sent, values trimmed
    };

    // The path of the snapshot document.
    static constexpr const char* snapshotPath = "/api/v1/snapshot";
    // The largest request line plus header block accepted; anything longer gets 431.
    static constexpr qsizetype maxHeaderBytes = 64 * 1024;

    explicit DevBackend(QObject* parent = nullptr);
    ~DevBackend() override;

    // Starts listening; port 0 picks any free port. False (see errorString()) when the address
    // cannot be bound or the server is already listening.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    bool isListening() const { return m_server.isListening(); }
    quint16 port() const;
    // The address to reach the server at, e.g. http://127.0.0.1:41234; a wildcard listen
    // address is reported as the loopback address. Empty when not listening.
    QUrl baseUrl() const;
    QString errorString() const;

    // The sample snapshot compiled into the program.
    static QByteArray builtInSnapshot();
    // The body of /api/v1/snapshot, builtInSnapshot() until set.
    void setSnapshot(const QByteArray& body);
    // Serves body with status at path (matched without the query). A route set for the
    // snapshot path takes its place. Statuses outside 100-999 are served as 500.
    void setRoute(const QByteArray& path, int status, const QByteArray& body,
                  const QByteArray& contentType = "application/json");
    void removeRoute(const QByteArray& path);

    // Switches to Fault::FixedStatus with this status: every request gets it, with the body
    // its path would have served (none for 1xx, 204 and 304). A 3xx comes without Location.
    void setFixedStatus(int status);
    void setFault(Fault fault);
    Fault fault() const { return m_fault; }

    // Every request received, in order, in every mode. A request that cannot be parsed is not
    // listed; it gets 400 in every mode.
    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const kelvra::DevBackend::Request& request);

private:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType;
    };
    struct Connection
    {
        QByteArray buffer;
        qsizetype scanned = 0; // bytes of buffer already split into complete lines
        bool answered = false; // later bytes are ignored
    };

    void acceptConnections();
    void readFrom(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const Request& request);
    Route routeFor(const QByteArray& path) const;
    void finishConnection(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QTcpSocket*, Connection> m_connections;
    QList<Request> m_requests;
    QHash<QByteArray, Route> m_routes;
    QByteArray m_snapshot;
    QString m_error;
    Fault m_fault = Fault::None;
    int m_fixedStatus = 500;
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::DevBackend::Request)
