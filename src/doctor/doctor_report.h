#pragma once

#include "check_result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelvra::DoctorReport {

// "PASS  network-manager  NetworkManager 1.42.4 answers on the system bus." a line per check,
// its advice on the next line.
QString lines(const CheckResults& results);

// {"ok": bool, "checks": [{"id", "status", "seen", "advice"}]}, indented.
QByteArray json(const CheckResults& results);

// What identifies the user, their server and the networks in a report.
struct Identifying
{
    QString username;
    QString server;
    QString remoteID;
    // The server's addresses as resolved, and any other address to hide.
    QStringList addresses;
    // Never in a report, whatever is ticked: the password, when the process holds one.
    QStringList secrets;
};

// The doctor's result and the log lines as plain text for a support ticket. Unless
// includeServerDetails, the user name, the server, the remote ID and every IP address are
// replaced by <user>, <server>, <remote-id> and <address>; the secrets never appear.
QString supportText(const CheckResults& results, const QStringList& logLines,
                    const Identifying& identifying, bool includeServerDetails);

} // namespace kelvra::DoctorReport
