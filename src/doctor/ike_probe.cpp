#include "ike_probe.h"

#include "doctor_logging.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <QCoroAbstractSocket>
#include <QCoroTimer>

namespace kelvra::IkeProbe {

namespace {

constexpr std::chrono::milliseconds slice{25};
constexpr qint64 maxDatagramBytes = 65535;

} // namespace

QCoro::Task<Outcome> probe(QHostAddress server, quint16 port, int tries,
                           std::chrono::milliseconds perTry)
{
    const bool natTraversal = port == 4500;
    quint64 spi = 0;
    while (spi == 0)
        spi = QRandomGenerator::system()->generate64();
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;

    QUdpSocket socket;
    // A connected socket hears the host's "port unreachable".
    socket.connectToHost(server, port);
    if (socket.state() != QAbstractSocket::ConnectedState)
        co_await qCoro(socket).waitForConnected(perTry);
    if (socket.state() != QAbstractSocket::ConnectedState) {
        outcome.kind = Outcome::Kind::failed;
        outcome.error = socket.errorString();
        qCWarning(lcDoctor, "IKE probe of %s port %u: cannot send (%s)",
                  qPrintable(server.toString()), port, qPrintable(outcome.error));
        co_return outcome;
    }

    for (outcome.tries = 1; outcome.tries <= tries; ++outcome.tries) {
        const QByteArray request = IkeMessage::initRequest(spi, natTraversal);
        if (socket.write(request) != request.size() &&
            socket.error() != QAbstractSocket::ConnectionRefusedError) {
            outcome.kind = Outcome::Kind::failed;
            outcome.error = socket.errorString();
            break;
        }
        for (auto waited = std::chrono::milliseconds{0}; waited < perTry; waited += slice) {
            if (socket.error() == QAbstractSocket::ConnectionRefusedError) {
                outcome.kind = Outcome::Kind::refused;
                break;
            }
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket.receiveDatagram(maxDatagramBytes);
                if (auto reply = IkeMessage::parseReply(datagram.data(), spi, natTraversal)) {
                    outcome.kind = Outcome::Kind::answered;
                    outcome.reply = *reply;
                    break;
                }
                qCInfo(lcDoctor, "IKE probe of %s port %u: ignored a datagram of %lld bytes",
                       qPrintable(server.toString()), port, qint64(datagram.data().size()));
            }
            if (outcome.kind == Outcome::Kind::answered)
                break;
            co_await QCoro::sleepFor(slice);
        }
        if (outcome.kind != Outcome::Kind::silent)
            break;
        qCInfo(lcDoctor, "IKE probe of %s port %u: no answer to try %d",
               qPrintable(server.toString()), port, outcome.tries);
    }
    outcome.tries = std::min(outcome.tries, tries);
    outcome.took = std::chrono::milliseconds{clock.elapsed()};
    qCInfo(lcDoctor, "IKE probe of %s port %u: %s after %d tries, %lld ms",
           qPrintable(server.toString()), port,
           outcome.kind == Outcome::Kind::answered  ? "answered"
           : outcome.kind == Outcome::Kind::refused ? "refused"
           : outcome.kind == Outcome::Kind::failed  ? "not sent"
                                                    : "no answer",
           outcome.tries, qint64(outcome.took.count()));
    co_return outcome;
}

} // namespace kelvra::IkeProbe
