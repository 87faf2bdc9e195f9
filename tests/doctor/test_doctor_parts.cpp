// The doctor's parts that need no system service: the IKE message it sends and how it reads
// replies, the in-memory log, the support report's masking, the last-failure record, and the
// update feed's check against a server on loopback (the checks of system services around it
// find them missing and end within their bounds).

#include "dev_backend.h"
#include "doctor.h"
#include "doctor_report.h"
#include "ike_message.h"
#include "ike_probe.h"
#include "last_failure.h"
#include "log_ring.h"
#include "retransmit_settings.h"

#include <algorithm>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUdpSocket>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Enabled from info upwards: warnings reach the log handler, debug messages do not.
Q_LOGGING_CATEGORY(lcTest, "kelvra.test", QtInfoMsg)

constexpr quint64 spi = 0x0102030405060708;

// Writes value in network byte order over four bytes that must already exist: 80 becomes 00 00 00
// 50.
void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// A responder's reply to spi: the header, then payloads given as (type, body).
QByteArray reply(quint64 initiator, const QList<std::pair<quint8, QByteArray>>& payloads,
                 quint8 flags = 0x20, quint8 exchange = 34)
{
    // Zero-filled, so fields not set below, such as the message ID, stay 0.
    QByteArray out(IkeMessage::headerSize, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = char(initiator >> (56 - 8 * i));
    // Only the first of the eight bytes is set, which makes the SPI 0x11 shifted up by 56 bits, as
    // readsReplies() expects.
    out[8] = '\x11'; // the responder's SPI
    // Names the type of the first payload; 0 means that there is none.
    out[16] = char(payloads.isEmpty() ? 0 : payloads.first().first);
    out[17] = '\x20';
    out[18] = char(exchange);
    out[19] = char(flags);
    for (qsizetype i = 0; i < payloads.size(); ++i) {
        // Each payload names the type of the one after it, not its own: for 33, 34 the header says
        // 33, the first payload 34 and the last 0.
        const quint8 next = i + 1 < payloads.size() ? payloads[i + 1].first : 0;
        const QByteArray& body = payloads[i].second;
        out.append(char(next)).append('\0');
        // The length counts the payload's own four header bytes, so a body of 8 bytes is written
        // as 12.
        out.append(char((body.size() + 4) >> 8)).append(char(body.size() + 4));
        out.append(body);
    }
    // Last, because the total length is known only once all payloads are appended.
    put32(out, 24, quint32(out.size()));
    return out;
}

// A notify payload's body: protocol IKE, no SPI, the type.
QByteArray notify(quint16 type)
{
    // The explicit length 2 keeps the zero byte, which would otherwise end the literal. Type 16388
    // is 0x4004 and becomes the bytes 40 04.
    return QByteArray("\x01\x00", 2) + char(type >> 8) + char(type);
}

} // namespace

// Each slot ending in _data fills the table for the slot it is named after, which then runs once
// per row. The class has no data members, so no test leaves anything in it for the next.
class TestDoctorParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestIsWellFormed();
    void readsReplies_data();
    void readsReplies();
    void readsTheRetransmitSettings_data();
    void readsTheRetransmitSettings();
    void logRingKeepsTheNewest();
    void reportMasksWhatIdentifies_data();
    void reportMasksWhatIdentifies();
    void lastFailureRoundTrips();
    void checksTheUpdateFeed_data();
    void checksTheUpdateFeed();
    void probeTellsAClosedPortFromSilence();
};

void TestDoctorParts::requestIsWellFormed()
{
    for (const bool nat : {false, true}) {
        const QByteArray request = IkeMessage::initRequest(spi, nat);
        // Drops the four zero bytes that mark IKE on the NAT port, so the offsets below hold in
        // both cases. The length field does not count the marker either.
        const QByteArrayView message = QByteArrayView(request).sliced(nat ? 4 : 0);
        if (nat)
            QCOMPARE(request.first(4), QByteArray(4, '\0'));
        // Its own header: our SPI, IKEv2, IKE_SA_INIT from the initiator, its true length.
        QCOMPARE(message.first(8), QByteArray::fromHex("0102030405060708"));
        QCOMPARE(quint8(message[17]), 0x20);
        QCOMPARE(quint8(message[18]), 34);
        QCOMPARE(quint8(message[19]), 0x08);
        // Each byte goes through quint8 first, since a signed char of 0x80 or more would spread
        // its sign into the higher bits.
        const quint32 length = quint32(quint8(message[24])) << 24 | quint8(message[25]) << 16 |
                               quint8(message[26]) << 8 | quint8(message[27]);
        QCOMPARE(qsizetype(length), message.size());
        // SA, KE, Nonce chained, each length landing on the next payload and the last at the end.
        qsizetype at = IkeMessage::headerSize;
        QList<int> types{quint8(message[16])};
        // Stops at the payload that names no successor, whose length is still to be added after
        // the loop. With three payloads the loop runs twice, collecting 34 and 40.
        while (quint8(message[at]) != 0) {
            types << quint8(message[at]);
            at += quint8(message[at + 2]) << 8 | quint8(message[at + 3]);
        }
        at += quint8(message[at + 2]) << 8 | quint8(message[at + 3]);
        QCOMPARE(types, (QList<int>{33, 34, 40}));
        QCOMPARE(at, message.size());
        // A responder would take it as a reply to nothing: it is a request.
        QVERIFY(!IkeMessage::parseReply(request, spi, nat));
    }
    // Fresh key material each time.
    QVERIFY(IkeMessage::initRequest(spi, false) != IkeMessage::initRequest(spi, false));
}

void TestDoctorParts::readsReplies_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("nat");
    // Whether the datagram should be accepted at all; the two columns after it count only if so.
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("notifyType"); // -1: none
    QTest::addColumn<bool>("keyExchange");

    const QByteArray sa(8, '\0');
    // The bodies of the first three payloads are mere filler: the row expects a reply to be read
    // by its chain of payloads, without a valid proposal or key.
    const QByteArray full = reply(
        spi, {{33, sa}, {34, QByteArray(8, 'k')}, {40, QByteArray(16, 'n')}, {41, notify(16388)}});
    // The two bytes after the type are the notify's data, the group number 19 that the responder
    // asks for.
    const QByteArray invalidKe = reply(spi, {{41, notify(17) + QByteArray("\x00\x13", 2)}});
    QTest::newRow("responder's IKE_SA_INIT") << full << false << true << 16388 << true;
    QTest::newRow("INVALID_KE_PAYLOAD") << invalidKe << false << true << 17 << false;
    QTest::newRow("COOKIE") << reply(spi, {{41, notify(16390) + "cookie"}}) << false << true
                            << 16390 << false;
    QTest::newRow("no payloads") << reply(spi, {}) << false << true << -1 << false;
    QTest::newRow("on 4500 with the marker")
        << QByteArray(4, '\0') + invalidKe << true << true << 17 << false;
    // Here the first four bytes are the start of the SPI, 01 02 03 04, and not the zeros the
    // marker needs.
    QTest::newRow("on 4500 without the marker") << invalidKe << true << false << -1 << false;
    QTest::newRow("another SPI") << reply(spi + 1, {{41, notify(14)}}) << false << false << -1
                                 << false;
    // Flags 0x08 mark the initiator and lack the response bit 0x20.
    QTest::newRow("a request, not a reply")
        << reply(spi, {}, 0x08) << false << false << -1 << false;
    QTest::newRow("another exchange") << reply(spi, {}, 0x20, 37) << false << false << -1 << false;
    QTest::newRow("empty") << QByteArray() << false << false << -1 << false;
    // One byte less than the fixed header of 28.
    QTest::newRow("short header") << full.first(27) << false << false << -1 << false;

    QByteArray longer = full;
    // The datagram has 80 bytes, the 28 of the header and payloads of 12, 12, 20 and 8, and now
    // claims 81.
    put32(longer, 24, quint32(full.size() + 1));
    QTest::newRow("length past the datagram") << longer << false << false << -1 << false;
    QByteArray cut = full;
    cut.chop(3); // the last payload runs past the end
    // The header is made to agree with the cut datagram, 77 bytes, so that only the payload's own
    // length is wrong: it starts at 72 and claims 8.
    put32(cut, 24, quint32(cut.size()));
    QTest::newRow("payload past the message") << cut << false << false << -1 << false;
    QByteArray zero = reply(spi, {{41, notify(14)}});
    // Bytes 2 and 3 of a payload are its length. A parser that trusted 0 would stay on this
    // payload forever.
    zero[IkeMessage::headerSize + 2] = 0;
    zero[IkeMessage::headerSize + 3] = 0;
    QTest::newRow("payload of length 0") << zero << false << false << -1 << false;
    QTest::newRow("notify too short")
        << reply(spi, {{41, QByteArray(2, '\1')}}) << false << false << -1 << false;
    QByteArray spiSize = reply(spi, {{41, notify(14)}});
    // Four header bytes and the protocol come before the SPI size, hence offset 5. The body has
    // only two bytes left after it, which hold the type.
    spiSize[IkeMessage::headerSize + 5] = 8; // an SPI that is not there
    QTest::newRow("notify SPI past the payload") << spiSize << false << false << -1 << false;
    QList<std::pair<quint8, QByteArray>> many;
    // Each of the 40 payloads is well formed and the lengths add up, so the number of them is the
    // only ground for refusal.
    for (int i = 0; i < 40; ++i)
        many.append({41, notify(14)});
    QTest::newRow("endless chain") << reply(spi, many) << false << false << -1 << false;
    // Trailing bytes past the stated length are not part of the message.
    QTest::newRow("bytes after the message") << invalidKe + "junk" << false << true << 17 << false;
}

void TestDoctorParts::readsReplies()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, nat);
    QFETCH(bool, read);
    QFETCH(int, notifyType);
    QFETCH(bool, keyExchange);
    // Exactly the datagram's bytes, on the heap, so that ASan sees any read past them.
    const std::unique_ptr<char[]> exact(new char[std::size_t(datagram.size()) + 1]);
    std::memcpy(exact.get(), datagram.constData(), std::size_t(datagram.size()));
    const auto parsed =
        IkeMessage::parseReply(QByteArrayView(exact.get(), datagram.size()), spi, nat);
    QCOMPARE(parsed.has_value(), read);
    // Rows that expect a refusal end here, as there is nothing to look into.
    if (!parsed)
        return;
    QCOMPARE(parsed->responderSpi, quint64(0x11) << 56);
    // -1 stands for an absent type, so that the optional can be compared with an int column.
    QCOMPARE(parsed->notifyType ? int(*parsed->notifyType) : -1, notifyType);
    QCOMPARE(parsed->hasKeyExchange, keyExchange);
}

void TestDoctorParts::readsTheRetransmitSettings_data()
{
    QTest::addColumn<QByteArray>("file"); // null: there is none
    QTest::addColumn<int>("seconds");

    // strongSwan 5.9's defaults: 4 s, 7.2 s, … 5 repeats.
    QTest::newRow("no file") << QByteArray() << 165;
    // The real configuration file, its path set at build time. Changing its retransmit values
    // means changing the 14 here too.
    QFile shipped(QStringLiteral(KELVRA_PACKAGE_CHARON_NM_CONF));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QTest::newRow("as the package ships it") << shipped.readAll() << 14;
    // Not null, so a file is written, but with nothing in it. The defaults add up to 4 × (1 + 1.8
    // + … + 1.8^5) = 165.06 seconds.
    QTest::newRow("empty") << QByteArray("") << 165;
    // Only a section named exactly charon-nm at the top level counts: not charon, a longer name, a
    // setting outside any section or a nested section.
    QTest::newRow("other sections only")
        << QByteArray("charon {\n  retransmit_tries = 0\n}\ncharon-nm-x { retransmit_tries = 0 }\n"
                      "retransmit_tries = 0\nother { charon-nm { retransmit_tries = 0 } }\n")
        << 165;
    QTest::newRow("brace on its own line, comments, quotes, the last one wins")
        << QByteArray("# charon-nm { retransmit_tries = 0 }\ncharon-nm\n{\n"
                      "  retransmit_tries = 9 # not this\n  retransmit_timeout = \"1.0\"\n"
                      "  retransmit_tries = 2\n}\n")
        << 6; // 1 + 1.8 + 3.24
    QTest::newRow("one line, a reference and an include")
        << QByteArray("include /nonexistent/*.conf\ncharon-nm : charon { retransmit_tries = 1 }")
        << 11; // 4 + 7.2
    // Only the timeout of 1 is taken. The tries stay at 5, the base at 1.8, and no limit applies,
    // which gives 41.27.
    QTest::newRow("values that are no numbers keep the defaults")
        << QByteArray("charon-nm {\n  retransmit_tries = many\n  retransmit_base = -2\n"
                      "  retransmit_timeout = 1\n  retransmit_limit = inf\n}\n")
        << 41; // 1 + 1.8 + … 1.8^5
    // The third wait would be 12.96, so it and the three after it are cut to 10, 51.2 in all.
    QTest::newRow("a limit caps each wait")
        << QByteArray("charon-nm {\n  retransmit_limit = 10\n}\n") << 51; // 4 + 7.2 + 4 × 10
    // The wait after the first sending remains, even with nothing sent again.
    QTest::newRow("no repeats") << QByteArray("charon-nm {\n  retransmit_tries = 0\n}\n") << 4;
    // The square of this base is already beyond what a double can hold, so the sum has to be
    // capped before it is turned into an int.
    QTest::newRow("absurd settings end at a day")
        << QByteArray("charon-nm {\n  retransmit_tries = 1000\n  retransmit_base = 1e300\n}\n")
        << 86400;
    // What was read up to the end of the file still counts: 2 + 3.6 = 5.6, which also shows that
    // the result is rounded and not cut off.
    QTest::newRow("an unclosed section and quote")
        << QByteArray("charon-nm {\n  retransmit_tries = 1\n  retransmit_timeout = \"2") << 6;
}

void TestDoctorParts::readsTheRetransmitSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(int, seconds);
    // A new directory for each row, so that the file is really absent when none is written.
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kelvra-vpn-charon-nm.conf"));
    // Null means no file, while an empty array still creates one. The QFile closes at the end of
    // this block, so its bytes are on disk before they are read back.
    if (!file.isNull()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    QCOMPARE(RetransmitSettings::read(path).windowSeconds(), seconds);
}

void TestDoctorParts::logRingKeepsTheNewest()
{
    // Room for three lines: of the five warnings, 1 and 2 are pushed out and 3 to 5 remain, oldest
    // first.
    LogRing ring(3);
    ring.install();
    QCOMPARE(LogRing::installed(), &ring);
    for (int i = 1; i <= 5; ++i)
        qCWarning(lcTest, "line %d", i);
    qCDebug(lcTest, "filtered out"); // below the category's level: never formatted
    const QStringList lines = ring.lines();
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(lines[i].endsWith(u" warning kelvra.test: line %1"_s.arg(i + 3)),
                 qPrintable(lines[i]));
        QCOMPARE(lines[i].indexOf(u' '), 12); // HH:mm:ss.zzz
    }
    {
        // Takes over from ring for this block. Its message must not show up in ring, whose last
        // line is still the fifth.
        LogRing other;
        other.install();
        qCWarning(lcTest, "to the other");
    }
    // The one that was replaced keeps what it had.
    QCOMPARE(ring.lines().size(), 3);
    QVERIFY(ring.lines().last().endsWith(u"line 5"_s));
}

void TestDoctorParts::reportMasksWhatIdentifies_data()
{
    QTest::addColumn<QString>("text");
    // None of these may appear in the masked report, while the text in kept must.
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QString>("kept");

    // The configured name is in lower case, so masking has to ignore case. Both spellings are
    // looked for.
    QTest::newRow("server name in any case")
        << u"The name VPN.Example.org resolves."_s
        << QStringList{u"VPN.Example.org"_s, u"vpn.example.org"_s} << u"<server>"_s;
    QTest::newRow("user in a sentence")
        << u"holds the password of alice.b for now"_s << QStringList{u"alice.b"_s} << u"<user>"_s;
    QTest::newRow("resolved address")
        << u"answers on 192.0.2.44:500"_s << QStringList{u"192.0.2.44"_s} << u"<address>"_s;
    // Not among the addresses given to the report, so it has to be recognised by its form alone.
    QTest::newRow("other IPv4 address")
        << u"route via 10.20.30.40/24"_s << QStringList{u"10.20.30.40"_s} << u"<address>"_s;
    QTest::newRow("IPv6 address") << u"from 2001:db8::7 and fe80:0:0:0:1:2:3:4"_s
                                  << QStringList{u"2001:db8::7"_s, u"fe80:0:0:0:1:2:3:4"_s}
                                  << u"<address>"_s;
    QTest::newRow("remote ID") << u"remote id gw.example.net"_s << QStringList{u"gw.example.net"_s}
                               << u"<remote-id>"_s;
    QTest::newRow("password anywhere")
        << u"login pw=Secr3t!xyz (oops)"_s << QStringList{u"Secr3t!xyz"_s} << u"pw=<hidden>"_s;
    // Digits between colons resemble part of an IPv6 address, yet the time must come through
    // whole.
    QTest::newRow("a time stays") << u"at 12:30:15.120 the user alice.b"_s
                                  << QStringList{u"alice.b"_s} << u"12:30:15.120"_s;
    // The leading space in the hidden string matters: "malice.bx" itself contains "alice.b", so a
    // search without it would fail on correct output.
    QTest::newRow("a word holding the user stays")
        << u"malice.bx and alice.b"_s << QStringList{u" alice.b"_s} << u"malice.bx"_s;
}

void TestDoctorParts::reportMasksWhatIdentifies()
{
    QFETCH(QString, text);
    QFETCH(QStringList, hidden);
    QFETCH(QString, kept);
    const DoctorReport::Identifying identifying{u"alice.b"_s,
                                                u"vpn.example.org"_s,
                                                u"gw.example.net"_s,
                                                {u"192.0.2.44"_s},
                                                {u"Secr3t!xyz"_s}};
    // In a check's sight and advice, and in a log line.
    const CheckResults results{{u"ike-500"_s, CheckResult::Status::fail, text, text}};
    // The last argument decides whether server details are shown; false masks them all.
    const QString masked = DoctorReport::supportText(results, {text}, identifying, false);
    for (const QString& gone : hidden)
        QVERIFY2(!masked.contains(gone), qPrintable(masked));
    QVERIFY2(masked.contains(kept), qPrintable(masked));

    // With the server details ticked only the password goes.
    const QString open = DoctorReport::supportText(results, {text}, identifying, true);
    QVERIFY(!open.contains(u"Secr3t!xyz"_s));
    // The row with the password cannot come through word for word, so it is left out of this
    // check.
    if (!text.contains(u"Secr3t!xyz"_s))
        QVERIFY2(open.contains(text), qPrintable(open));
}

void TestDoctorParts::lastFailureRoundTrips()
{
    const LastFailure failure{9, u"No password was available."_s,
                              QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC)};
    QCOMPARE(LastFailure::fromJson(failure.toJson()), failure);
    // A false result means that the record was saved, and load() below reads back what this call
    // wrote.
    QVERIFY(!failure.save());
    QCOMPARE(LastFailure::load(), failure);
    // In turn: no object, a reason that is a string, a fraction, a negative number, a missing
    // text, and a long run of braces that never close. Each must give no record.
    for (const QByteArray& hostile :
         {QByteArray("[]"), QByteArray(R"({"reason":"9","text":"x"})"),
          QByteArray(R"({"reason":9.5,"text":"x"})"), QByteArray(R"({"reason":-1,"text":"x"})"),
          QByteArray(R"({"reason":9})"), QByteArray(8192, '{')})
        QVERIFY2(!LastFailure::fromJson(hostile), hostile.left(40).constData());
}

void TestDoctorParts::checksTheUpdateFeed_data()
{
    QTest::addColumn<QByteArray>("path"); // empty: no feed, as in a build without the check
    QTest::addColumn<int>("served");      // the feed's HTTP status
    QTest::addColumn<CheckResult::Status>("status");

    QTest::newRow("built without the check") << QByteArray() << 200 << CheckResult::Status::skipped;
    QTest::newRow("served") << QByteArray("/feed") << 200 << CheckResult::Status::pass;
    // A feed that cannot be fetched is a warning, not a failure.
    QTest::newRow("not found") << QByteArray("/feed") << 404 << CheckResult::Status::warn;
}

void TestDoctorParts::checksTheUpdateFeed()
{
    QFETCH(QByteArray, path);
    QFETCH(int, served);
    QFETCH(CheckResult::Status, status);

    DevBackend backend;
    QVERIFY(backend.listen());
    backend.setRoute("/feed", served, R"({"version":"1.0"})");
    // Starts from the defaults and then points the backend, and the feed if the row has one, at
    // loopback. Without a path the feed stays as the defaults left it, and the check is expected
    // to be skipped.
    Doctor::Inputs inputs = Doctor::defaults({});
    inputs.backendBaseURL = backend.baseUrl().toString();
    if (!path.isEmpty())
        inputs.feedURL = backend.baseUrl().resolved(QUrl(QString::fromLatin1(path)));
    Doctor doctor(std::move(inputs));
    const CheckResults results = QCoro::waitFor(doctor.run());

    // The run returns the results of the other checks too, so this one is picked out by its id.
    const auto feed = std::find_if(results.begin(), results.end(), [](const CheckResult& result) {
        return result.id == u"update-feed"_s;
    });
    QVERIFY(feed != results.end());
    QCOMPARE(feed->status, status);
    // Counts what really reached the server: a skipped check must send nothing, and a 404 must not
    // be asked for again.
    qsizetype asked = 0;
    for (const DevBackend::Request& request : backend.requests())
        asked += request.path == "/feed";
    QCOMPARE(asked, path.isEmpty() ? 0 : 1);
}

// A host that says nothing listens (ICMP port unreachable) is told from one that stays silent.
void TestDoctorParts::probeTellsAClosedPortFromSilence()
{
    // Bound but never read: probes are delivered to it and queue up, and nobody answers.
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::LocalHost));
    quint16 closed = 0;
    {
        // Binding without a port gets a free one from the system. The socket closes at the end of
        // the block, which leaves a port number with nothing behind it.
        QUdpSocket gone;
        QVERIFY(gone.bind(QHostAddress::LocalHost));
        closed = gone.localPort();
    }
    const IkeProbe::Outcome refused =
        QCoro::waitFor(IkeProbe::probe(QHostAddress::LocalHost, closed, 3, 500ms));
    // A refusal is a final answer, so the probe stops after the first of its three tries.
    QCOMPARE(refused.kind, IkeProbe::Outcome::Kind::refused);
    QCOMPARE(refused.tries, 1);
    const IkeProbe::Outcome quiet =
        QCoro::waitFor(IkeProbe::probe(QHostAddress::LocalHost, silent.localPort(), 2, 100ms));
    // Silence is known only once both tries have run out their 100 ms.
    QCOMPARE(quiet.kind, IkeProbe::Outcome::Kind::silent);
    QCOMPARE(quiet.tries, 2);
    // Shows that the probes did arrive, so the silence was the peer's and not a failure to send.
    QVERIFY(silent.hasPendingDatagrams());
}

// Runs without a GUI but with a core application, whose event loop the sockets and the awaited
// coroutines need.
QTEST_GUILESS_MAIN(TestDoctorParts)
#include "test_doctor_parts.moc"
