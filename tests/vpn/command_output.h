#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What a program prints on standard output, trimmed; empty when it fails or takes longer than
// 30 seconds. Its standard error is dropped.
inline QString commandOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
