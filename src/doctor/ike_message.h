#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kelvra::IkeMessage {

// The fixed part of every IKEv2 message, before its payloads.
constexpr qsizetype headerSize = 28;
// What a message to UDP port 4500 carries before the IKE header, telling it from ESP.
constexpr qsizetype nonEspMarkerSize = 4;

// An IKE_SA_INIT request that any IKEv2 responder answers: one IKE proposal (AES-CBC-128,
// PRF-HMAC-SHA256, HMAC-SHA256-128, DH group 14), a key exchange of random bytes of the
// group's size and a random nonce, from initiator SPI spi. forNatTraversal puts the non-ESP
// marker in front, for port 4500.
QByteArray initRequest(quint64 spi, bool forNatTraversal);

// What an IKE reply to our request said.
struct Reply
{
    quint64 responderSpi = 0;
    // The first notify payload's type, when the reply has one (INVALID_KE_PAYLOAD = 17,
    // NO_PROPOSAL_CHOSEN = 14, COOKIE = 16390…).
    std::optional<quint16> notifyType;
    // The reply carries the responder's own key exchange: it would go on.
    bool hasKeyExchange = false;
};

// Reads a datagram as the answer to a request with initiator SPI spi: an IKEv2 IKE_SA_INIT
// response (or, for a responder that turns us away, any response echoing our SPI) with payloads
// that fit in it. Nothing when it is not one. fromNatTraversal: the datagram came from port
// 4500 and starts with the non-ESP marker. Reads no byte outside datagram.
std::optional<Reply> parseReply(QByteArrayView datagram, quint64 spi, bool fromNatTraversal);

// "INVALID_KE_PAYLOAD (17)", or the number alone for a type without a name here.
QString notifyName(quint16 type);

} // namespace kelvra::IkeMessage
