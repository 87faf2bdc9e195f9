#pragma once

// A loopback HTTP server that answers every request with a script of its own, the way a
// broken or hostile server would: a body dripped a byte at a time, a body without end, a
// length that lies, content that cannot be decompressed, an informational reply first, a
// redirect to somewhere no client should follow.

#include <QByteArray>
#include <QHostAddress>
#include <QMetaType>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

namespace kelvra {

class HostileServer
{
public:
    // What the server sends once it has read a request's head.
    struct Script
    {
        QByteArray head;                   // sent at once
        QByteArray body;                   // then this: at once, or one byte per drip
        std::chrono::milliseconds drip{0}; // 0: at once
        QByteArray repeat;                 // then this, again and again, while the client reads
        bool hold = false;                 // keep the connection open at the end

        // A 200 reply with body and the headers given (each ending in \r\n).
        static Script ok(const QByteArray& body, const QByteArray& headers = {})
        {
            return announcing(body.size(), body, false, headers);
        }
        // A 200 reply that announces length bytes, sends body and then holds or closes.
        static Script announcing(qint64 length, const QByteArray& body, bool hold,
                                 const QByteArray& headers = {})
        {
            Script script;
            script.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + headers +
                          "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
            script.body = body;
            script.hold = hold;
            return script;
        }
        // A 200 reply that announces body but sends it one byte per interval.
        static Script dripping(const QByteArray& body, std::chrono::milliseconds interval)
        {
            Script script = ok(body);
            script.drip = interval;
            return script;
        }
        // A chunked 200 reply that starts with body and never ends.
        static Script endless(const QByteArray& body)
        {
            const QByteArray filler(64 * 1024, ' ');
            Script script;
            script.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n" +
                          QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n";
            script.repeat = QByteArray::number(filler.size(), 16) + "\r\n" + filler + "\r\n";
            return script;
        }
        // A 200 reply of body with no length: it ends when the connection does.
        static Script unannounced(const QByteArray& body)
        {
            Script script;
            script.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                          "Connection: close\r\n\r\n";
            script.body = body;
            return script;
        }
        // An informational reply, then the real one.
        static Script informationalFirst(int status, const QByteArray& body)
        {
            Script script = ok(body);
            script.head = "HTTP/1.1 " + QByteArray::number(status) +
                          " Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n" + script.head;
            return script;
        }
        static Script redirect(const QByteArray& location)
        {
            Script script;
            // Each answer closes its connection, so that a redirect that is followed comes on
            // a new one.
            script.head = "HTTP/1.1 301 Moved Permanently\r\nLocation: " + location +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            return script;
        }
    };

    HostileServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void setScript(Script script) { m_script = std::move(script); }
    int requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket)
    {
        struct Request
        {
            QByteArray head;
            bool answered = false;
        };
        const auto request = std::make_shared<Request>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            const QByteArray bytes = socket->readAll();
            if (request->answered)
                return;
            request->head += bytes;
            if (request->head.contains("\r\n\r\n")) {
                request->answered = true;
                ++m_requests;
                play(socket, m_script);
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static void play(QTcpSocket* socket, const Script& script)
    {
        socket->write(script.head);
        if (script.drip.count() == 0) {
            socket->write(script.body);
            finish(socket, script);
            return;
        }
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, script] {
            if (*sent < script.body.size()) {
                socket->write(script.body.mid((*sent)++, 1));
                return;
            }
            timer->stop();
            finish(socket, script);
        });
        timer->start(script.drip);
    }

    static void finish(QTcpSocket* socket, const Script& script)
    {
        if (!script.repeat.isEmpty()) {
            // Keeps about a megabyte in flight, for as long as the client takes it.
            const auto refill = [socket, repeat = script.repeat] {
                while (socket->bytesToWrite() < 1024 * 1024)
                    socket->write(repeat);
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
            refill();
            return;
        }
        if (!script.hold)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Script m_script;
    int m_requests = 0;
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::HostileServer::Script)
