#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace kelvra {

using namespace Qt::StringLiterals;

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::CommandLine)
};

// The options that Qt's application object, its X11 platform and Qt Quick Controls read from
// the command line, and whether a value follows. Qt accepts them with one dash or two.
struct QtOption
{
    QLatin1StringView name;
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    {"platform"_L1, true},
    {"platformpluginpath"_L1, true},
    {"platformtheme"_L1, true},
    {"plugin"_L1, true},
    {"qwindowgeometry"_L1, true},
    {"geometry"_L1, true},
    {"qwindowtitle"_L1, true},
    {"title"_L1, true},
    {"qwindowicon"_L1, true},
    {"icon"_L1, true},
    {"session"_L1, true},
    {"display"_L1, true},
    {"name"_L1, true},
    {"visual"_L1, true},
    {"style"_L1, true},
    {"reverse"_L1, false},
    {"testability"_L1, false},
    {"sync"_L1, false},
};

// The arguments without Qt's options and their values.
QStringList withoutQtOptions(const QStringList& arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QStringView name = argument;
        if (i > 0 && name.startsWith(u"--"))
            name = name.mid(2);
        else if (i > 0 && name.startsWith(u'-'))
            name = name.mid(1);
        else
            name = {};
        // The QML debugger's option carries its value after '='.
        if (name.startsWith(u"qmljsdebugger="))
            continue;
        const auto known =
            std::find_if(std::begin(qtOptions), std::end(qtOptions),
                         [&](const QtOption& option) { return name == option.name; });
        // An option whose value is missing is left for the parser to report.
        if (known != std::end(qtOptions) && (!known->takesValue || i + 1 < arguments.size())) {
            i += known->takesValue ? 1 : 0;
            continue;
        }
        kept.append(argument);
    }
    return kept;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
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
    const bool parsed = parser.parse(withoutQtOptions(arguments));
    const QString program = u"kelvra-vpn"_s;

    CommandLine result;
    if (parser.isSet(help)) {
        result.action = Action::showHelp;
        // The usage line names the program as started, or with a placeholder when there is no
        // application object; the help speaks of kelvra-vpn.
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
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        result.action = Action::fail;
        const QString problem =
            !parsed
                ? parser.errorText()
                : Texts::tr("Unexpected argument: %1").arg(parser.positionalArguments().first());
        //: The program's name, what is wrong with the command line, and where to look.
        result.text =
            Texts::tr("%1: %2\nTry \u201ckelvra-vpn --help\u201d.\n").arg(program, problem);
        return result;
    }
    result.hidden = parser.isSet(hidden);
    return result;
}

} // namespace kelvra
