#pragma once

#include "ike_message.h"

#include <QHostAddress>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace kelvra::IkeProbe {

struct Outcome
{
    enum class Kind {
        answered, // an IKE reply to our request came back
        refused,  // the host said that nothing listens on the port (ICMP port unreachable)
        silent,   // nothing came back in time
        failed,   // the request could not be sent
    };
    Kind kind = Kind::silent;
    IkeMessage::Reply reply;
    // Why the request could not be sent.
    QString error;
    int tries = 0;
    std::chrono::milliseconds took{0};
};

// Sends an IKE_SA_INIT request from an unprivileged UDP port to port 500, or with the non-ESP
// marker to port 4500, up to tries times, waiting perTry for a reply each time. Anything that is
// not an IKE reply to this request is ignored.
QCoro::Task<Outcome> probe(QHostAddress server, quint16 port, int tries = 3,
                           std::chrono::milliseconds perTry = std::chrono::milliseconds{1000});

} // namespace kelvra::IkeProbe
