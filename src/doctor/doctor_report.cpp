#include "doctor_report.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace kelvra::DoctorReport {

namespace {

// The status's name in capitals, four letters wide: PASS, WARN, FAIL, SKIP.
QString mark(CheckResult::Status status)
{
    return statusName(status).toUpper().left(4);
}

struct Replacement
{
    QString text;
    QString with;
    // Only where it stands as a word of its own, not inside another one.
    bool whole;
};

// IPv4 addresses, and IPv6 ones of two groups or more (a time of day, 12:30:15, has no hex
// group of more than two digits... but is left alone by asking for a double colon or 5+ groups).
const QRegularExpression& ipv4()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w.])(?:\d{1,3}\.){3}\d{1,3}(?![\w.]*\w))"));
    return pattern;
}

const QRegularExpression& ipv6()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"((?<![\w:])(?:[0-9A-Fa-f]{1,4}(?::[0-9A-Fa-f]{1,4}){4,7}|(?:[0-9A-Fa-f]{1,4}(?::[0-9A-Fa-f]{1,4})*)?::(?:[0-9A-Fa-f]{1,4}(?::[0-9A-Fa-f]{1,4})*)?)(?![\w:]))"));
    return pattern;
}

QString masked(QString text, const QList<Replacement>& replacements)
{
    for (const Replacement& replacement : replacements) {
        if (replacement.text.isEmpty())
            continue;
        if (!replacement.whole) {
            text.replace(replacement.text, replacement.with, Qt::CaseSensitive);
            continue;
        }
        const QRegularExpression word(QStringLiteral("(?<![\\w])%1(?![\\w])")
                                          .arg(QRegularExpression::escape(replacement.text)),
                                      QRegularExpression::CaseInsensitiveOption);
        text.replace(word, replacement.with);
    }
    return text;
}

} // namespace

QString lines(const CheckResults& results)
{
    const qsizetype width =
        std::max_element(results.begin(), results.end(), [](const auto& a, const auto& b) {
            return a.id.size() < b.id.size();
        })->id.size();
    QString out;
    for (const CheckResult& result : results) {
        out += QStringLiteral("%1  %2  %3\n")
                   .arg(mark(result.status), result.id.leftJustified(width), result.seen);
        if (!result.advice.isEmpty())
            out += QString(4 + 2 + width + 2, u' ') + result.advice + u'\n';
    }
    return out;
}

QByteArray json(const CheckResults& results)
{
    QJsonArray checks;
    for (const CheckResult& result : results) {
        checks.append(QJsonObject{{QStringLiteral("id"), result.id},
                                  {QStringLiteral("status"), statusName(result.status)},
                                  {QStringLiteral("seen"), result.seen},
                                  {QStringLiteral("advice"), result.advice}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), !anythingWrong(results)},
                                     {QStringLiteral("checks"), checks}})
        .toJson(QJsonDocument::Indented);
}

QString supportText(const CheckResults& results, const QStringList& logLines,
                    const Identifying& identifying, bool includeServerDetails)
{
    // For whoever the user sends it to, in the user's language as the checks' own texts are.
    QString text =
        QStringLiteral("%1\n\n%2")
            .arg(QCoreApplication::translate("kelvra::Doctor", "Kelvra VPN connection check"),
                 lines(results));
    if (!logLines.isEmpty())
        text +=
            QStringLiteral("\n%1\n%2\n")
                .arg(QCoreApplication::translate("kelvra::Doctor", "The app's log, newest last:"),
                     logLines.join(u'\n'));

    QList<Replacement> replacements;
    for (const QString& secret : identifying.secrets)
        replacements << Replacement{secret, QStringLiteral("<hidden>"), false};
    if (!includeServerDetails) {
        QList<Replacement> identities{
            {identifying.server.trimmed(), QStringLiteral("<server>"), true},
            {identifying.remoteID.trimmed(), QStringLiteral("<remote-id>"), true},
            {identifying.username, QStringLiteral("<user>"), true},
        };
        for (const QString& address : identifying.addresses)
            identities << Replacement{address, QStringLiteral("<address>"), true};
        // The longer first, so that a name inside another one leaves no piece behind.
        std::stable_sort(identities.begin(), identities.end(), [](const auto& a, const auto& b) {
            return a.text.size() > b.text.size();
        });
        replacements << identities;
    }
    text = masked(text, replacements);
    if (!includeServerDetails) {
        text.replace(ipv4(), QStringLiteral("<address>"));
        text.replace(ipv6(), QStringLiteral("<address>"));
    }
    // A secret that a masking step could have put together again is taken out once more.
    return masked(text, replacements.first(identifying.secrets.size()));
}

} // namespace kelvra::DoctorReport
