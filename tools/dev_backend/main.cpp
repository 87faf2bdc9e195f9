// kelvra-dev-backend: serves the account snapshot and any other files on loopback so that the
// app can be run against a backend on the developer's machine.

#include "dev_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>

#include <cstdio>
#include <optional>

namespace {

// Writes by explicit length, so the bytes go out unconverted and an embedded null does not cut the
// line short. The flush matters when the output is a pipe or a file: stdio would otherwise hold
// the lines back in its buffer, and whoever follows the request log would see them late.
void printLine(std::FILE* stream, const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Returns the exit code so that main() can report and leave in one statement.
int fail(const QString& message)
{
    printLine(stderr, "kelvra-dev-backend: " + message.toLocal8Bit());
    return 1;
}

// A nullopt means that the file could not be opened, and only then is error written. An empty file
// gives an engaged optional with no bytes, so callers must test the optional and not the size.
std::optional<QByteArray> readFile(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<QHostAddress> parseAddress(const QString& text)
{
    // QHostAddress parses numeric addresses only and looks nothing up, so this one name is handled
    // by hand. Another host name ends up as a null address and is refused.
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    const QHostAddress address(text);
    if (address.isNull())
        return std::nullopt;
    return address;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvra-dev-backend"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVRA_DEV_BACKEND_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the Kelvra VPN account snapshot at /api/v1/snapshot over plain "
                       "HTTP, for running the app against a local backend.\n"
                       "Each request is printed as: METHOD PATH Accept: VALUE"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listenOption(
        QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Port to listen on, 0 for any free port (default 8088)."),
        QStringLiteral("N"), QStringLiteral("8088"));
    const QCommandLineOption snapshotOption(
        QStringLiteral("snapshot"),
        QStringLiteral("Serve FILE at /api/v1/snapshot instead of the built-in sample."),
        QStringLiteral("FILE"));
    const QCommandLineOption routeOption(
        QStringLiteral("route"),
        QStringLiteral("Serve FILE with status 200 at URLPATH, e.g. "
                       "/apps/vpn/appcast.json=appcast.json. May be repeated."),
        QStringLiteral("URLPATH=FILE"));
    const QCommandLineOption statusOption(
        QStringLiteral("status"),
        QStringLiteral("Answer every request with status CODE and the body its path would have."),
        QStringLiteral("CODE"));
    const QCommandLineOption stallOption(QStringLiteral("stall"),
                                         QStringLiteral("Read every request but never answer it."));
    const QCommandLineOption notHttpOption(
        QStringLiteral("not-http"),
        QStringLiteral("Answer every request with a few lines that are not HTTP, then close."));
    const QCommandLineOption closeOption(
        QStringLiteral("close"),
        QStringLiteral("Read every request, then close without answering."));
    parser.addOptions({listenOption, portOption, snapshotOption, routeOption, statusOption,
                       stallOption, notHttpOption, closeOption});
    // Handles --help, --version, unknown options and missing option values by itself and exits, so
    // the code below sees only well-formed options.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1; see --help")
                        .arg(parser.positionalArguments().first()));

    const std::optional<QHostAddress> address = parseAddress(parser.value(listenOption));
    if (!address)
        return fail(QStringLiteral("not an IP address: %1").arg(parser.value(listenOption)));

    bool ok = false;
    // toUInt() refuses signs and stray text, and the upper bound keeps the cast to quint16 at
    // listen() from wrapping: 70000 would become port 4464.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(QStringLiteral("not a port number: %1").arg(parser.value(portOption)));

    // The backend holds one Fault at a time, so a second option could only replace the first.
    // Passing --stall with --close counts 2 and is refused; repeating the same option still counts
    // 1.
    int faults = 0;
    for (const QCommandLineOption* option :
         {&statusOption, &stallOption, &notHttpOption, &closeOption})
        faults += parser.isSet(*option) ? 1 : 0;
    if (faults > 1)
        return fail(QStringLiteral("--status, --stall, --not-http and --close exclude each other"));

    kelvra::DevBackend backend;
    QString error;

    // The snapshot and the route files are read once, here at the start. Editing them later
    // changes nothing until the program is restarted.
    if (parser.isSet(snapshotOption)) {
        const std::optional<QByteArray> body = readFile(parser.value(snapshotOption), error);
        if (!body)
            return fail(error);
        backend.setSnapshot(*body);
    }

    const QMimeDatabase mimeTypes;
    for (const QString& route : parser.values(routeOption)) {
        // Splits at the first '=', so the file name may contain one but the URL path cannot:
        // "/a=b=c" serves the file "b=c" at "/a".
        const qsizetype separator = route.indexOf(QLatin1Char('='));
        const QString path = route.left(separator);
        // Without a '=' the separator is -1, and mid(0) would return the whole text. "/a" would
        // then pass as both path and file, so the file is made empty here and the check below
        // refuses it.
        const QString file = separator < 0 ? QString() : route.mid(separator + 1);
        if (!path.startsWith(QLatin1Char('/')) || file.isEmpty())
            return fail(QStringLiteral("--route wants URLPATH=FILE with URLPATH starting with "
                                       "/, not %1")
                            .arg(route));
        const std::optional<QByteArray> body = readFile(file, error);
        if (!body)
            return fail(error);
        // Goes by the file name alone and does not look at the content. An extension the MIME
        // database does not know gives application/octet-stream.
        const QString type = mimeTypes.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
        backend.setRoute(path.toUtf8(), 200, *body, type.toUtf8());
    }

    // At most one of these branches can apply, thanks to the count above. setFixedStatus() also
    // switches the fault mode, so this branch needs no setFault().
    if (parser.isSet(statusOption)) {
        const int status = parser.value(statusOption).toInt(&ok);
        if (!ok || status < 100 || status > 999)
            return fail(
                QStringLiteral("not an HTTP status code: %1").arg(parser.value(statusOption)));
        backend.setFixedStatus(status);
    } else if (parser.isSet(stallOption)) {
        backend.setFault(kelvra::DevBackend::Fault::Stall);
    } else if (parser.isSet(notHttpOption)) {
        backend.setFault(kelvra::DevBackend::Fault::NotHttp);
    } else if (parser.isSet(closeOption)) {
        backend.setFault(kelvra::DevBackend::Fault::Close);
    }

    // Comes after all the setup, so the routes and the fault are in place before a client can
    // connect.
    if (!backend.listen(*address, static_cast<quint16>(port)))
        return fail(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(address->toString())
                        .arg(port)
                        .arg(backend.errorString()));

    // Connecting after listen() misses no request, because the backend works on the event loop,
    // which starts with exec() below.
    QObject::connect(
        &backend, &kelvra::DevBackend::requestReceived, &backend,
        [](const kelvra::DevBackend::Request& request) {
            // The dash keeps the last field filled when there is no Accept value, as in "GET
            // /api/v1/snapshot Accept: -".
            printLine(stdout, request.method + ' ' + request.path + " Accept: " +
                                  (request.accept.isEmpty() ? QByteArray("-") : request.accept));
        });
    // Printed only once the port is bound, so a script can wait for this line. With --port 0 it is
    // also where the chosen port can be read.
    printLine(stdout, "kelvra-dev-backend listening on " + backend.baseUrl().toEncoded());
    return app.exec();
}
