/*
 * Switches an application's start at login on and off by writing or removing one desktop entry.
 * enable() makes the folder, builds the entry with text(), whose Exec value comes from execLine(),
 * and hands it to PrivateFile::replace(); disable() deletes the file. Only the id is kept between
 * calls: isEnabled() reads the file anew, so a change made elsewhere is seen at the next call.
 * enable() and disable() return nullopt on success and a translated reason on failure.
 */
#include "autostart_entry.h"

#include "desktop_logging.h"
#include "private_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace kelvra {

using namespace Qt::StringLiterals;

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::AutostartEntry)
};

// A value of a desktop entry's string type: one line, backslash escaped.
QString entryValue(const QString& value)
{
    QString escaped;
    // The backslash itself is doubled so that a reader can tell an escaped line break from a
    // backslash followed by the letter n.
    for (QChar c : value) {
        if (c == u'\\')
            escaped += u"\\\\"_s;
        else if (c == u'\n')
            escaped += u"\\n"_s;
        else if (c == u'\t')
            escaped += u"\\t"_s;
        else if (c == u'\r')
            escaped += u"\\r"_s;
        else
            escaped += c;
    }
    return escaped;
}

// One argument of an Exec line: quoted when it holds a reserved character, with ", `, $ and a
// backslash escaped inside the quotes; % is doubled everywhere, as Exec reads it as a field code.
QString execArgument(const QString& argument)
{
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    // /usr/bin/app stays bare, while /opt/my app/app is quoted for its space. A % is not in the
    // list: it is doubled but does not call for quotes.
    const bool quote =
        std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    QString out;
    for (QChar c : argument) {
        if (c == u'%')
            out += u"%%"_s;
        else if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return quote ? u'"' + out + u'"' : out;
}

QString canonical(const QString& path)
{
    // canonicalFilePath() is empty for a path that does not exist; the path as given is then
    // compared instead.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

AutostartEntry::AutostartEntry(const QString& id)
    : m_id(id)
{}

QString AutostartEntry::path() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/autostart/"_s + m_id + u".desktop"_s;
}

bool AutostartEntry::isEnabled() const
{
    // A missing or unreadable entry counts as switched off.
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the keys of the main group count; the file is small, but read a bounded amount.
    bool inMain = false;
    for (const QByteArray& raw : file.read(64 * 1024).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // A further group header ends the main group, so a Hidden key under another group has
            // no effect here.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Both sides of the equals sign were trimmed, so "Hidden = true" matches too. One such key
        // is enough, whatever the lines after it say.
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    // An entry with neither key is enabled: being there is what counts.
    return true;
}

QString AutostartEntry::execLine(const Contents& contents)
{
    const QString found = QStandardPaths::findExecutable(contents.program);
    // Links are resolved on both sides: if PATH finds /usr/bin/app and that links to
    // /opt/app/bin/app, a programPath of /opt/app/bin/app counts as the same program. A different
    // copy found first on PATH does not, and the full path is written.
    const bool onPath = !found.isEmpty() && !contents.programPath.isEmpty() &&
                        canonical(found) == canonical(contents.programPath);
    const QString program =
        onPath || contents.programPath.isEmpty() || contents.programPath.contains(u'\n')
            ? contents.program
            : contents.programPath;
    // Only the program is quoted here. The arguments are appended as they stand, so the caller has
    // to pass them already in Exec syntax.
    QString line = execArgument(program);
    if (!contents.arguments.isEmpty())
        line += u' ' + contents.arguments;
    return line;
}

QByteArray AutostartEntry::text(const Contents& contents)
{
    QString text = u"[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=%1\n"
                   "Comment=%2\n"
                   "Exec=%3\n"
                   "Icon=%4\n"
                   "Terminal=false\n"
                   "X-GNOME-Autostart-enabled=true\n"_s;
    // Exec is escaped twice, first as an argument and then as a string value: /opt/a$b becomes
    // "/opt/a\$b" in execLine() and "/opt/a\\$b" in the file. The four values go into one arg()
    // call, which fills all places in a single pass; with chained calls, a %2 inside the name
    // would be taken for a place to fill.
    return text
        .arg(entryValue(contents.name), entryValue(contents.comment),
             entryValue(execLine(contents)), entryValue(contents.iconName))
        .toUtf8();
}

std::optional<QString> AutostartEntry::enable(const Contents& contents)
{
    const QString file = path();
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        qCWarning(lcDesktop, "the autostart folder %s could not be made",
                  qPrintable(QFileInfo(file).absolutePath()));
        return Texts::tr("The folder %1 could not be made.").arg(QFileInfo(file).absolutePath());
    }
    // A new file takes the entry's place: a link there is replaced, never written through.
    if (const std::optional<QString> why = PrivateFile::replace(file, text(contents))) {
        qCWarning(lcDesktop, "the autostart entry %s could not be written: %s", qPrintable(file),
                  qPrintable(*why));
        return Texts::tr("%1 could not be written: %2").arg(file, *why);
    }
    qCInfo(lcDesktop, "autostart entry written: %s", qPrintable(file));
    return std::nullopt;
}

std::optional<QString> AutostartEntry::disable()
{
    QFile file(path());
    // No entry is already the state asked for, so this is a success.
    if (!file.exists())
        return std::nullopt;
    if (file.remove()) {
        qCInfo(lcDesktop, "autostart entry removed: %s", qPrintable(file.fileName()));
        return std::nullopt;
    }
    qCWarning(lcDesktop, "the autostart entry %s could not be removed (error %d): %s",
              qPrintable(file.fileName()), int(file.error()), qPrintable(file.errorString()));
    return Texts::tr("%1 could not be removed: %2").arg(file.fileName(), file.errorString());
}

} // namespace kelvra
