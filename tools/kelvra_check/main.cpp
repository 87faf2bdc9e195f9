// kelvra-check: what the Kelvra VPN client makes of a backend and its documents. Runs the same
// code as the app, so a backend operator sees exactly what a user would.

#include "app_identity.h"
#include "app_settings.h"
#include "app_snapshot.h"
#include "app_view_model.h"
#include "check_output.h"
#include "check_result.h"
#include "doctor.h"
#include "doctor_report.h"
#include "glib_event_loop.h"
#include "nm_traffic_block.h"
#include "route_table.h"
#include "update_service.h"
#include "vpn_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <QCoroTask>

#include <cstdio>

namespace {

using namespace kelvra;

// The exit codes. A negative answer, such as "false" from newer or an absent block, still counts
// as Success.
constexpr int Success = 0;
// Covers more than unreadable input: also a failed fetch, a block that could not be lifted, and a
// doctor run that found something wrong.
constexpr int Unreadable = 1;
// The command line was wrong; also the code when no command is given.
constexpr int Usage = 2;
// Returned by main() alone, before the command line is parsed.
constexpr int CannotRun = 3;

// Adds no newline, unlike fail(), so callers pass bytes that already end the way they should.
void write(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Only prints. The caller picks the exit code, as the same message path serves both Unreadable and
// Usage.
void fail(const QString& message)
{
    write(stderr, message.toUtf8() + '\n');
}

// FILE, or standard input for none or "-".
std::optional<QByteArray> readInput(const QStringList& args)
{
    QFile file;
    bool opened = false;
    if (args.isEmpty() || args.first() == QLatin1String("-")) {
        // Opening on the existing stdin handle leaves it open when the QFile goes away, since
        // QFile does not own a handle passed in like this.
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(args.first());
        opened = file.open(QIODevice::ReadOnly);
    }
    // The reason is printed here, so callers that get nullopt just return Unreadable without a
    // message of their own.
    if (!opened) {
        fail(QStringLiteral("kelvra-check: cannot read %1: %2")
                 .arg(args.isEmpty() ? QStringLiteral("standard input") : args.first(),
                      file.errorString()));
        return std::nullopt;
    }
    // Reads up to the end of the input, so on a terminal the command waits until the user ends it.
    return file.readAll();
}

int checkSnapshot(const QStringList& args)
{
    const std::optional<QByteArray> document = readInput(args);
    if (!document)
        return Unreadable;
    // The document is parsed and then printed again from the parsed form, so the output shows what
    // was understood and not the original text. On failure standard output stays empty.
    const JsonResult<AppSnapshot> snapshot = AppSnapshot::fromJson(*document);
    if (!snapshot) {
        fail(snapshot.error().message);
        return Unreadable;
    }
    write(stdout, CheckOutput::snapshot(snapshot.value()));
    return Success;
}

int checkBackend(const QStringList& args)
{
    // An argument replaces the saved base URL for this run only; nothing is stored.
    const QString baseURL = args.isEmpty() ? AppSettings().baseURL() : args.first();
    // waitFor() runs an event loop until the coroutine finishes, which lets this plain function
    // use the app's own asynchronous fetch.
    const APIClient::Outcome<SharedSnapshot> fetched =
        QCoro::waitFor(AppViewModel::fetchSnapshot(baseURL));
    if (!fetched) {
        fail(APIClient::localizedDescription(fetched.error()));
        return Unreadable;
    }
    write(stdout, CheckOutput::snapshot(fetched.value().value()));
    return Success;
}

int checkAppcast(const QStringList& args, const QString& current)
{
    const std::optional<QByteArray> document = readInput(args);
    if (!document)
        return Unreadable;
    // Two layers of result: the outer one fails when the document cannot be used, while a success
    // holding an empty optional means there is no update to offer. The latter prints null and
    // exits 0.
    const JsonResult<std::optional<AppUpdate>> offered = UpdateService::offer(*document, current);
    if (!offered) {
        fail(offered.error().message);
        return Unreadable;
    }
    write(stdout, CheckOutput::update(offered.value()));
    return Success;
}

int checkFeed(const QStringList& args, const QString& current)
{
    // Strict parsing makes a malformed URL invalid, where the default tolerant mode would try to
    // repair it.
    const QUrl feed(args.isEmpty() ? UpdateService::feedURL() : args.first(), QUrl::StrictMode);
    write(stdout, CheckOutput::update(QCoro::waitFor(UpdateService::check(feed, current))));
    return Success;
}

int checkNewer(const QStringList& args)
{
    if (args.size() != 2) {
        fail(QStringLiteral("kelvra-check: newer takes CANDIDATE and CURRENT"));
        return Usage;
    }
    // The answer is in the output and not in the exit code, so scripts have to compare the text.
    write(stdout, UpdateService::isNewer(args[0], args[1]) ? "true\n" : "false\n");
    return Success;
}

// Every check of the connection, with the saved profile and base URL; exit 1 when anything is
// wrong.
int checkDoctor(const QStringList& args, bool asJson, const QString& feed)
{
    if (!args.isEmpty()) {
        fail(QStringLiteral("kelvra-check: doctor takes no arguments"));
        return Usage;
    }
    // A build without the update check asks no feed unless told to.
    const QString asked = !feed.isEmpty()                  ? feed
                          : UpdateService::checksEnabled() ? UpdateService::feedURL()
                                                           : QString();
    // When no feed is to be asked this is an empty URL, which is how the doctor's inputs carry
    // that choice.
    const QUrl feedURL(asked, QUrl::StrictMode);
    const VPNConfig config = VPNConfig::load();
    // Starts from the defaults for the saved profile and then fills in the fields that come from
    // the settings, the command line and the last failure. All of it must be set before the move
    // into Doctor below.
    Doctor::Inputs inputs = Doctor::defaults({config.server, config.remoteID, config.username});
    inputs.backendBaseURL = AppSettings().baseURL();
    inputs.feedURL = feedURL;
    inputs.lastFailure = LastFailure::load();
    Doctor doctor(std::move(inputs));
    const CheckResults results = QCoro::waitFor(doctor.run());
    // The report goes to standard output even when something is wrong, so exit code 1 comes with a
    // full list of results and no extra message.
    write(stdout, asJson ? DoctorReport::json(results) : DoctorReport::lines(results).toUtf8());
    return anythingWrong(results) ? Unreadable : Success;
}

// The traffic block as NetworkManager and the kernel have it: whether our block connection
// exists, and the routes of its table.
void printBlock(bool present)
{
    QJsonArray routes;
    // value_or() yields a list of its own, which the loop keeps alive; dereferencing the temporary
    // result instead could leave the loop on a destroyed list. When no list is available, routes
    // prints as [], just like an empty table.
    for (const QString& route :
         RouteTable::destinations(NMTrafficBlock::table).value_or(QStringList()))
        routes.append(route);
    // QJsonObject keeps its keys sorted, so the line reads present, routes, table whatever the
    // order here.
    const QJsonObject block{{QStringLiteral("present"), present},
                            {QStringLiteral("table"), int(NMTrafficBlock::table)},
                            {QStringLiteral("routes"), routes}};
    write(stdout, QJsonDocument(block).toJson(QJsonDocument::Compact) + '\n');
}

int checkBlock(const QStringList& args, bool lift)
{
    if (!args.isEmpty()) {
        fail(QStringLiteral("kelvra-check: %1 takes no arguments")
                 .arg(lift ? QStringLiteral("lift-block") : QStringLiteral("block")));
        return Usage;
    }
    NMTrafficBlock block;
    // Lifting comes before the query, so what is printed for lift-block is the state afterwards.
    // Plain block skips this step and changes nothing.
    if (lift) {
        // A TunnelCompletion that tests true carries a failure; an empty one means the lift went
        // through.
        if (const TunnelCompletion failure = QCoro::waitFor(block.lift())) {
            fail(QStringLiteral("kelvra-check: the traffic block could not be lifted: %1")
                     .arg(failure->message));
            return Unreadable;
        }
    }
    // Three outcomes: no value when the question could not be answered, which is an error, and
    // true or false as real answers, which are both printed with exit code 0.
    const std::optional<bool> present = QCoro::waitFor(block.find());
    if (!present) {
        fail(QStringLiteral("kelvra-check: NetworkManager cannot be asked"));
        return Unreadable;
    }
    printBlock(*present);
    return Success;
}

} // namespace

int main(int argc, char* argv[])
{
    // Its standard error carries its own answers only; QT_LOGGING_RULES brings the app's logs
    // back.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvra.*=false"));
    QCoreApplication app(argc, argv);
    if (!GLibEventLoop::check("kelvra-check"))
        return CannotRun;
    QCoreApplication::setApplicationName(QStringLiteral("kelvra-check"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVRA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows what the Kelvra VPN client makes of a backend and its documents.\n\n"
        "Commands:\n"
        "  snapshot [FILE]      read FILE (or standard input) as a snapshot document\n"
        "  backend [BASE_URL]   fetch the snapshot as the app does (default: the saved\n"
        "                       setting)\n"
        "  appcast [FILE]       read FILE (or standard input) as an update feed document\n"
        "  feed [URL]           check the update feed as the app does (default: the\n"
        "                       built-in feed)\n"
        "  newer CANDIDATE CURRENT\n"
        "                       whether version CANDIDATE is newer than CURRENT\n"
        "  doctor               check everything a connect needs (NetworkManager, the\n"
        "                       strongSwan plugins, the profile, the server, the keyring,\n"
        "                       the backend and the update feed); a line per check, or\n"
        "                       JSON with --json; exits 1 when anything is wrong\n"
        "  block                whether the traffic block outside the VPN is in place\n"
        "                       (NetworkManager's connection, the routes of its table)\n"
        "  lift-block           lift the traffic block, also one an earlier run left\n\n"
        "Prints the result as JSON and exits 0, or prints why it failed on standard error\n"
        "and exits 1. An update is printed as an object, no update as null."));
    parser.addHelpOption();
    parser.addVersionOption();
    // This build's version is the option's default value, so value(current) can be used without
    // asking isSet().
    const QCommandLineOption current(
        QStringLiteral("current"),
        QStringLiteral("Compare with VERSION instead of this build's version (appcast, feed)."),
        QStringLiteral("VERSION"), AppIdentity::currentVersion());
    parser.addOption(current);
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print the doctor's checks as JSON (doctor)."));
    parser.addOption(json);
    const QCommandLineOption feed(
        QStringLiteral("feed"),
        QStringLiteral("Check the update feed at URL instead of the built-in one (doctor)."),
        QStringLiteral("URL"));
    parser.addOption(feed);
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("snapshot, backend, appcast, feed, newer, doctor, block or lift-block"));
    parser.process(app);

    QStringList args = parser.positionalArguments();
    // showHelp() prints the help and exits the process with the given code, so takeFirst() below
    // never meets an empty list.
    if (args.isEmpty())
        parser.showHelp(Usage);
    // Options are parsed for the whole program and not per command, so one that a command does not
    // use, such as --json with snapshot, is accepted and has no effect.
    const QString command = args.takeFirst();
    // These commands come before the general limit below because they count their own arguments:
    // newer needs exactly two, doctor and the block commands take none.
    if (command == QLatin1String("newer"))
        return checkNewer(args);
    if (command == QLatin1String("doctor"))
        return checkDoctor(args, parser.isSet(json), parser.value(feed));
    if (command == QLatin1String("block") || command == QLatin1String("lift-block"))
        return checkBlock(args, command == QLatin1String("lift-block"));
    // The remaining commands take one optional argument. The limit is tested before the name, so
    // an unknown command with two arguments is reported as having too many.
    if (args.size() > 1) {
        fail(QStringLiteral("kelvra-check: too many arguments for %1").arg(command));
        return Usage;
    }

    if (command == QLatin1String("snapshot"))
        return checkSnapshot(args);
    if (command == QLatin1String("backend"))
        return checkBackend(args);
    if (command == QLatin1String("appcast"))
        return checkAppcast(args, parser.value(current));
    if (command == QLatin1String("feed"))
        return checkFeed(args, parser.value(current));

    fail(QStringLiteral("kelvra-check: unknown command \"%1\" (see --help)").arg(command));
    return Usage;
}
