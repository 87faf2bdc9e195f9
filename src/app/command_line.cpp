#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace kelvra {

using namespace Qt::StringLiterals;

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::CommandLine)
};

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, bool strict)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        Texts::tr("Kelvra VPN keeps one IKEv2 VPN profile, connects and disconnects it through "
                  "NetworkManager and shows your account's dashboard."));
    // Qt's own options have one dash and whole words.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({u"h"_s, u"help"_s}, Texts::tr("Show this help and exit."));
    const QCommandLineOption version({u"v"_s, u"version"_s},
                                     Texts::tr("Show the version and exit."));
    const QCommandLineOption hidden(
        u"hidden"_s, Texts::tr("Start in the tray without opening a window (used at login)."));
    parser.addOptions({help, version, hidden});

    // Unknown options still leave the known ones read.
    const bool parsed = parser.parse(arguments);
    const QString program = u"kelvra-vpn"_s;

    CommandLine result;
    if (parser.isSet(help)) {
        result.action = Action::showHelp;
        // The usage line names the program as started, or with a placeholder before the
        // application object exists; the help speaks of kelvra-vpn.
        result.text = parser.helpText();
        const QString named = QCoreApplication::instance() ? QCoreApplication::arguments().value(0)
                                                           : u"<executable_name>"_s;
        if (const qsizetype at = result.text.indexOf(named); at >= 0 && !named.isEmpty())
            result.text.replace(at, named.size(), program);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = Action::showVersion;
        result.text = program + u' ' + QStringLiteral(KELVRA_VERSION) + u'\n';
        return result;
    }
    if (strict && (!parsed || !parser.positionalArguments().isEmpty())) {
        result.action = Action::fail;
        const QString problem =
            !parsed
                ? parser.errorText()
                : Texts::tr("Unexpected argument: %1").arg(parser.positionalArguments().first());
        //: The program's name, what is wrong with the command line, and where to look.
        result.text = Texts::tr("%1: %2\nTry \u201ckelvra-vpn --help\u201d.\n").arg(program, problem);
        return result;
    }
    result.hidden = parser.isSet(hidden);
    return result;
}

} // namespace kelvra
