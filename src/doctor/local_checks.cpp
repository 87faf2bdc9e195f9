/*
 * Inspects the machine's files for what the VPN login needs, without starting or changing
 * anything. vpnPlugin searches NetworkManager's .name files for the strongSwan service and tests
 * the program named there, strongSwanPlugins looks for the plugin libraries, and charonNmProcesses
 * scans a proc directory for running charon-nm processes. The directories are parameters, with
 * defaults for two of them supplied by functions here. The functions share no state, and the two
 * checks return a result with both the finding and the advice.
 */
#include "local_checks.h"

#include "doctor_logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace kelvra::LocalChecks {

namespace {

struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::Doctor)
};

// A longer file is read up to this size and the rest is ignored.
constexpr qsizetype maxNameFileBytes = 64 * 1024;
const QLatin1String strongSwanService("org.freedesktop.NetworkManager.strongswan");

// The key=value lines of a .name file's [VPN Connection] group.
QHash<QString, QString> vpnConnectionGroup(const QString& path)
{
    QFile file(path);
    QHash<QString, QString> values;
    // An unreadable file gives an empty group. It then names no service, and vpnPlugin passes over
    // it like any other plugin's file.
    if (!file.open(QIODevice::ReadOnly))
        return values;
    bool inGroup = false;
    for (const QByteArray& raw : file.read(maxNameFileBytes).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Any line that opens with a bracket ends the current group, so keys of other groups are
        // left out. A key needs at least one character before the first equals sign: "name =
        // strongswan" gives "name" and "strongswan". When a key comes twice, the last value stays.
        if (line.startsWith(u'['))
            inGroup = line == QLatin1String("[VPN Connection]");
        else if (const qsizetype equals = line.indexOf(u'='); inGroup && equals > 0)
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

QStringList defaultPluginDirectories()
{
    return {QStringLiteral("/usr/lib/NetworkManager/VPN"),
            QStringLiteral("/etc/NetworkManager/VPN")};
}

QString defaultStrongSwanPluginDirectory()
{
    return QStringLiteral("/usr/lib/ipsec/plugins");
}

CheckResult vpnPlugin(const QStringList& directories)
{
    // Starts as a failure, so the paths that find something wrong fill in only the texts and the
    // one good path sets pass.
    CheckResult result{QStringLiteral("vpn-plugin"), CheckResult::Status::fail, {}, {}};
    for (const QString& directory : directories) {
        const QStringList names =
            QDir(directory).entryList({QStringLiteral("*.name")}, QDir::Files, QDir::Name);
        // The first file that registers the service decides, in the order of directories and then
        // by file name. Later files are not looked at, even when this one's program is missing.
        for (const QString& name : names) {
            const QString path = QDir(directory).filePath(name);
            const QHash<QString, QString> group = vpnConnectionGroup(path);
            if (group.value(QStringLiteral("service")) != strongSwanService)
                continue;
            const QString program = group.value(QStringLiteral("program"));
            const QFileInfo info(program);
            qCInfo(lcDoctor, "%s registers the strongSwan plugin, program %s", qPrintable(path),
                   qPrintable(program));
            // A relative path would be looked up from the doctor's own working directory, so it
            // counts as missing. isFile() follows symbolic links, and a dangling one fails.
            if (program.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isExecutable()) {
                // Both values go into one arg() call, which fills the places in a single pass; a
                // "%2" inside the path is then not taken for a place.
                result.seen = Texts::tr("%1 registers the strongSwan plugin, but its program "
                                        "%2 is missing or cannot run.")
                                  .arg(path, program.isEmpty() ? Texts::tr("(none)") : program);
                result.advice = Texts::tr("Reinstall the Debian package network-manager-"
                                          "strongswan, which brings charon-nm.");
                return result;
            }
            result.status = CheckResult::Status::pass;
            result.seen = Texts::tr("The strongSwan plugin is registered in %1; its program "
                                    "%2 is there.")
                              .arg(path, program);
            return result;
        }
    }
    // Reached when no file names the service, which includes directories that are missing or
    // empty.
    qCWarning(lcDoctor, "no .name file registers %s in %s", strongSwanService.data(),
              qPrintable(directories.join(QLatin1String(", "))));
    result.seen = Texts::tr("No file in %1 registers the strongSwan plugin with "
                            "NetworkManager.")
                      .arg(directories.join(QLatin1String(", ")));
    result.advice = Texts::tr("Install the Debian package network-manager-strongswan, then "
                              "restart NetworkManager.");
    return result;
}

CheckResult strongSwanPlugins(const QString& directory)
{
    struct Needed
    {
        const char* plugin;
        const char* package;
    };
    // The packages that bring them (dpkg -S /usr/lib/ipsec/plugins/libstrongswan-NAME.so).
    static constexpr std::array needed{
        Needed{"eap-identity", "libcharon-extra-plugins"},
        Needed{"eap-mschapv2", "libcharon-extauth-plugins"},
        Needed{"openssl", "libstrongswan-standard-plugins"},
        Needed{"x509", "libstrongswan"},
        Needed{"pem", "libstrongswan"},
        Needed{"pkcs1", "libstrongswan"},
        Needed{"pubkey", "libstrongswan"},
    };
    QStringList missing;
    QStringList packages;
    // Goes through the whole table instead of stopping at the first gap, so that one message names
    // all that is missing.
    for (const Needed& plugin : needed) {
        const QString file = QDir(directory).filePath(
            QStringLiteral("libstrongswan-%1.so").arg(QLatin1String(plugin.plugin)));
        if (QFileInfo(file).isFile())
            continue;
        qCWarning(lcDoctor, "strongSwan plugin %s is missing: %s", plugin.plugin, qPrintable(file));
        missing << QLatin1String(plugin.plugin);
        // Several plugins share a package, which is named once: without x509 and pem, missing is
        // "x509, pem" and the advice names just libstrongswan.
        if (!packages.contains(QLatin1String(plugin.package)))
            packages << QLatin1String(plugin.package);
    }
    if (missing.isEmpty()) {
        return {QStringLiteral("strongswan-plugins"),
                CheckResult::Status::pass,
                Texts::tr("The strongSwan plugins for the login are there (EAP identity, "
                          "MSCHAPv2, OpenSSL, X.509) in %1.")
                    .arg(directory),
                {}};
    }
    // Plugins are joined with commas for reading, packages with spaces so that the list can be
    // pasted into an install command.
    return {QStringLiteral("strongswan-plugins"), CheckResult::Status::fail,
            Texts::tr("strongSwan lacks plugins the login needs: %1 (not in %2).")
                .arg(missing.join(QLatin1String(", ")), directory),
            Texts::tr("Install the Debian package %1.").arg(packages.join(QLatin1String(" ")))};
}

QList<qint64> charonNmProcesses(const QString& procDirectory)
{
    QList<qint64> found;
    const QDir proc(procDirectory);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        // In /proc a process directory has its PID as its name; entries such as "self" or "sys" do
        // not parse as a number and are skipped.
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(proc.filePath(entry + QLatin1String("/comm")));
        // A process may end between the listing and this open, which then fails and leaves it out.
        // comm ends with a newline, hence trimmed(). The kernel cuts the name to 15 characters,
        // and "charon-nm" with its 9 fits whole.
        if (comm.open(QIODevice::ReadOnly) && comm.read(64).trimmed() == "charon-nm")
            found << pid;
    }
    // Empty when nothing matches or the directory cannot be listed.
    return found;
}

} // namespace kelvra::LocalChecks
