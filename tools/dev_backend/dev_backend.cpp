/*
 * Answers HTTP requests on a TCP port with replies set beforehand, or misbehaves on purpose when a
 * fault is set. Bytes go from acceptConnections to readFrom, which gathers them per connection
 * until the header block is complete, parses it, records the request and emits requestReceived.
 * Only then does handle look at the fault and the routes, so a directly connected receiver can
 * still change the answer to the request it is told of. A connection gets one answer at most and
 * is then closed, except under Stall, which leaves it open and silent.
 */
#include "dev_backend.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

#include <optional>

namespace kelvra {

namespace {

constexpr int minStatus = 100;
constexpr int maxStatus = 999;

// Keeps the status line to three digits: 100 and 999 pass unchanged, while 99 and 1000 are served
// as 500 with a warning.
int sanitizedStatus(int status)
{
    if (status >= minStatus && status <= maxStatus)
        return status;
    qWarning("kelvra-dev-backend: status %d is not a three-digit code, serving 500 instead",
             status);
    return 500;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    }
    // A code without a phrase of its own gets that of its class: 418 / 100 is 4, so "Client
    // Error". Codes from 600 up fall through to "Unknown".
    switch (status / 100) {
    case 1:
        return "Informational";
    case 2:
        return "Success";
    case 3:
        return "Redirection";
    case 4:
        return "Client Error";
    case 5:
        return "Server Error";
    }
    return "Unknown";
}

// Statuses that never carry a body, nor Content-Length or Content-Type.
bool isBodiless(int status)
{
    return status < 200 || status == 204 || status == 304;
}

// The path is added only when there is one, for example {"error":"not found","path":"/x"}.
// QJsonDocument does the escaping, so a quote in the path cannot break the JSON.
QByteArray errorBody(const QString& error, const QByteArray& path = {})
{
    QJsonObject object{{"error", error}};
    if (!path.isEmpty())
        object.insert("path", QString::fromUtf8(path));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds the whole answer as bytes. With withBody false the Content-Length still gives the size of
// the body, so a HEAD request sees the same headers as a GET.
QByteArray reply(int status, const QByteArray& contentType, const QByteArray& body, bool withBody)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                     "\r\nServer: kelvra-dev-backend\r\n";
    const bool bodiless = isBodiless(status);
    if (!bodiless) {
        out += "Content-Type: " + contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!bodiless && withBody)
        out += body;
    return out;
}

bool isTokenChar(char c)
{
    // The ranges are written out for ASCII, so a byte above 0x7f is no token character whether
    // char is signed or not.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool isRequestTarget(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and count as a control
        // character. The cast lets such bytes through, and only controls, space and DEL are
        // rejected.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

bool isHttpVersion(QByteArrayView text)
{
    // The size is tested first, which makes the fixed indexes valid. "HTTP/1.1" has exactly 8
    // characters.
    return text.size() == 8 && text.startsWith("HTTP/") && text[5] >= '0' && text[5] <= '9' &&
           text[6] == '.' && text[7] >= '0' && text[7] <= '9';
}

// The request line and header lines, without line ends and without the blank line after them.
std::optional<DevBackend::Request> parseRequest(const QList<QByteArray>& lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    // split keeps empty parts, so "GET  /x HTTP/1.1" with two spaces gives four parts and is
    // rejected.
    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !isRequestTarget(parts[1]) ||
        !isHttpVersion(parts[2]))
        return std::nullopt;

    DevBackend::Request request;
    request.method = parts[0];
    request.path = parts[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The test below covers a missing colon (-1) and an empty name (0) at once. A space before
        // the colon fails too, as it is no token character.
        const qsizetype colon = line.indexOf(':');
        // Also rejects folded continuation lines, which start with white space.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return std::nullopt;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Several Accept lines are joined, so "a" and "b" become "a, b". The header list still
        // keeps them apart, in the order they came.
        if (name.compare("Accept", Qt::CaseInsensitive) == 0)
            request.accept += (request.accept.isEmpty() ? "" : ", ") + value;
        request.headers.append({name, value});
    }
    return request;
}

// The path a request target names: no scheme and authority, no query, no fragment.
QByteArray routingPath(const QByteArray& target)
{
    QByteArray path = target;
    if (const qsizetype scheme = path.indexOf("://"); scheme > 0 && !path.startsWith('/')) {
        const qsizetype slash = path.indexOf('/', scheme + 3);
        path = slash < 0 ? QByteArray("/") : path.mid(slash);
    }
    const qsizetype end = path.indexOf('?');
    const qsizetype fragment = path.indexOf('#');
    // Cuts at whichever mark comes first: "/a?b#c" and "/a#b?c" both become "/a".
    if (end >= 0 || fragment >= 0)
        path.truncate(end >= 0 && (fragment < 0 || end < fragment) ? end : fragment);
    return path;
}

// Makes setRoute and removeRoute agree on the key: "x" and "/x" both mean "/x". The path of an
// incoming request is not changed this way.
QByteArray normalizedRoutePath(const QByteArray& path)
{
    return path.startsWith('/') ? path : '/' + path;
}

} // namespace

DevBackend::DevBackend(QObject* parent)
    : QObject(parent)
    , m_server(this)
    , m_snapshot(builtInSnapshot())
{
    connect(&m_server, &QTcpServer::newConnection, this, &DevBackend::acceptConnections);
}

DevBackend::~DevBackend()
{
    // The sockets belong to the server; take the open ones down while the bookkeeping their
    // signals touch still exists.
    const QList<QTcpSocket*> sockets = m_connections.keys();
    // The entries go first and the signals are cut before each delete, because deleting an open
    // socket can emit disconnected, whose handler would touch the map and call deleteLater on a
    // socket already being destroyed.
    m_connections.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

// A second call while listening fails and leaves the running server as it is. With port 0 the
// system picks a free port, which port() then tells.
bool DevBackend::listen(const QHostAddress& address, quint16 port)
{
    if (m_server.isListening()) {
        m_error = QStringLiteral("already listening on port %1").arg(m_server.serverPort());
        return false;
    }
    if (!m_server.listen(address, port)) {
        m_error = m_server.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

quint16 DevBackend::port() const
{
    return m_server.isListening() ? m_server.serverPort() : 0;
}

QUrl DevBackend::baseUrl() const
{
    if (!m_server.isListening())
        return {};
    QHostAddress host = m_server.serverAddress();
    if (host == QHostAddress::AnyIPv6)
        host = QHostAddress::LocalHostIPv6;
    else if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4)
        host = QHostAddress::LocalHost;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host.toString());
    url.setPort(m_server.serverPort());
    return url;
}

QString DevBackend::errorString() const
{
    return m_error;
}

QByteArray DevBackend::builtInSnapshot()
{
    // Read once per process, on the first call, and shared by all instances. If the resource
    // cannot be opened, the empty result is kept and the warning is not repeated.
    static const QByteArray sample = [] {
        QFile file(QStringLiteral(":/kelvra/dev_backend/sample_snapshot.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("kelvra-dev-backend: the built-in sample snapshot is missing");
            return QByteArray();
        }
        return file.readAll();
    }();
    return sample;
}

void DevBackend::setSnapshot(const QByteArray& body)
{
    m_snapshot = body;
}

void DevBackend::setRoute(const QByteArray& path, int status, const QByteArray& body,
                          const QByteArray& contentType)
{
    // The query is dropped from the key, so "/x?a=1" and "/x?a=2" are one route and the later call
    // replaces the earlier.
    m_routes.insert(normalizedRoutePath(routingPath(path)),
                    Route{sanitizedStatus(status), body, contentType});
}

void DevBackend::removeRoute(const QByteArray& path)
{
    m_routes.remove(normalizedRoutePath(routingPath(path)));
}

// Sets the fault as well as the number, so it takes effect without a call to setFault. Setting
// another fault ends it, but the number is kept.
void DevBackend::setFixedStatus(int status)
{
    m_fixedStatus = sanitizedStatus(status);
    m_fault = Fault::FixedStatus;
}

void DevBackend::setFault(Fault fault)
{
    m_fault = fault;
}

void DevBackend::acceptConnections()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied each
    // time.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            // The socket is still emitting its own signal here, so it must not be deleted
            // directly.
            socket->deleteLater();
        });
        // Data that came in before readyRead was connected may not be signalled again.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void DevBackend::readFrom(QTcpSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& connection = *it;
    // Read even when the answer is already out, so that late bytes are dropped and do not pile up
    // in the socket.
    const QByteArray data = socket->readAll();
    if (connection.answered)
        return;
    connection.buffer += data;
    QByteArray& buffer = connection.buffer;

    // Look at each new complete line until the blank line that ends the header block. Lines
    // may end in CRLF or a bare LF; blank lines before the request line are dropped.
    bool complete = false;
    // scanned is the start of the first unfinished line, so a later call does not go over finished
    // lines again. After "GET / HTTP/1.1\r\nHo" the line end is at 15 and scanned is 16.
    for (;;) {
        const qsizetype newline = buffer.indexOf('\n', connection.scanned);
        if (newline < 0)
            break;
        const qsizetype start = connection.scanned;
        qsizetype end = newline;
        if (end > start && buffer[end - 1] == '\r')
            --end;
        connection.scanned = newline + 1;
        if (end > start)
            continue;
        // Nothing but this blank line has been seen yet. Removing it keeps it from ending the
        // header block and from counting towards the limit.
        if (start == 0) {
            buffer.remove(0, connection.scanned);
            connection.scanned = 0;
            continue;
        }
        complete = true;
        break;
    }

    // Once the block is complete, only its own bytes count, not a body that arrived with it.
    // Before that everything buffered counts, so a client that never sends the blank line is
    // stopped too.
    if ((complete ? connection.scanned : buffer.size()) > maxHeaderBytes) {
        // The entry is settled before the socket is closed, since closing can emit disconnected at
        // once and remove the entry that connection refers to.
        connection.answered = true;
        connection.buffer.clear();
        socket->write(reply(431, "application/json",
                            errorBody(QStringLiteral("request header block too large")), true));
        finishConnection(socket);
        return;
    }
    if (!complete)
        return;

    connection.answered = true;
    QList<QByteArray> lines;
    for (QByteArray line : buffer.left(connection.scanned).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        lines.append(line);
    }
    // Whatever follows the header block, a body say, is never looked at.
    buffer.clear();

    // A malformed request gets its 400 here and is neither recorded nor announced by
    // requestReceived.
    const std::optional<Request> request = parseRequest(lines);
    if (!request) {
        socket->write(
            reply(400, "application/json", errorBody(QStringLiteral("malformed request")), true));
        finishConnection(socket);
        return;
    }
    m_requests.append(*request);
    // A receiver may do anything, spin an event loop included, so the socket may be gone after.
    const QPointer<QTcpSocket> guard(socket);
    Q_EMIT requestReceived(*request);
    // The guard notices a deleted socket. The lookup notices one that has disconnected and only
    // waits for its deleteLater.
    if (guard && m_connections.contains(socket))
        handle(socket, *request);
}

void DevBackend::handle(QTcpSocket* socket, const Request& request)
{
    switch (m_fault) {
    case Fault::Stall:
        // Neither answers nor closes: the socket stays open until the client leaves or the
        // destructor deletes it.
        return;
    case Fault::Close:
        finishConnection(socket);
        return;
    case Fault::NotHttp:
        socket->write("KELVRA-DEV-BACKEND 0.0 READY\r\n"
                      "this line is not HTTP\r\n"
                      "neither is this one: ~~ 0xDEADBEEF ~~\r\n");
        finishConnection(socket);
        return;
    case Fault::None:
    case Fault::FixedStatus:
        break;
    }
    const Route route = routeFor(routingPath(request.path));
    // A fixed status replaces only the number. Body and content type still come from the route, so
    // an unknown path under a fixed 200 carries the "not found" JSON.
    const int status = m_fault == Fault::FixedStatus ? m_fixedStatus : route.status;
    socket->write(reply(status, route.contentType, route.body, request.method != "HEAD"));
    finishConnection(socket);
}

DevBackend::Route DevBackend::routeFor(const QByteArray& path) const
{
    // Set routes come first, so one for snapshotPath hides the snapshot until removeRoute takes it
    // away.
    if (const auto it = m_routes.constFind(path); it != m_routes.cend())
        return *it;
    if (path == snapshotPath)
        return Route{200, m_snapshot, "application/json"};
    return Route{404, errorBody(QStringLiteral("not found"), path), "application/json"};
}

void DevBackend::finishConnection(QTcpSocket* socket)
{
    // Closes once everything written has gone out; disconnected() then frees the socket.
    socket->disconnectFromHost();
}

} // namespace kelvra
