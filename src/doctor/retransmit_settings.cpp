/*
 * Works out how long charon-nm keeps repeating an unanswered request, from text in strongswan.conf
 * syntax. read() loads the file and hands its bytes to parse(), which runs a Reader over them. The
 * Reader walks the text once and calls back with each full key path and value. The callback stores
 * only the four known keys, and only values in range, so a field keeps its default unless
 * something valid replaces it. windowSeconds() then adds up the waits.
 */
#include "retransmit_settings.h"

#include "doctor_logging.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cmath>

namespace kelvra {

namespace {

constexpr qint64 maxFileBytes = 64 * 1024;
// More repeats than this, or a window longer than a day, is a setting nobody meant.
constexpr int maxTries = 1000;
constexpr double maxWindowSeconds = 24 * 60 * 60;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool endsName(char c)
{
    return isSpace(c) || c == '{' || c == '}' || c == '=' || c == ':' || c == '#' || c == ',' ||
           c == '"';
}

// strongswan.conf as key paths and values: sections nest with braces ("a { b = 1 }" is a.b),
// "#" starts a comment, a value runs to the end of its line or is quoted. Includes are not
// followed and section references are read past.
class Reader
{
public:
    explicit Reader(const QByteArray& text)
        : m_text(text)
    {}

    template <typename Setting>
    void read(Setting setting)
    {
        // Space is skipped before the bounds test, so trailing blanks end the loop instead of
        // being read as a name.
        while (skipSpace(), m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '#') {
                skipLine();
            } else if (c == '}') {
                ++m_at;
                // A "}" with no open section is passed over, since removeLast() needs a non-empty
                // list.
                if (!m_sections.isEmpty())
                    m_sections.removeLast();
            } else if (endsName(c)) {
                skipLine();
            } else {
                const QByteArray name = readName();
                if (name == "include") {
                    skipLine();
                    continue;
                }
                // This also crosses line ends, so the "{" of a section may stand on the line after
                // its name.
                skipSpace();
                // At the end of the text '\0' matches neither branch, and skipLine() then does
                // nothing.
                const char next = m_at < m_text.size() ? m_text[m_at] : '\0';
                if (next == '=') {
                    ++m_at;
                    setting(path(name), readValue());
                } else if (next == '{' || next == ':') {
                    // For "a : b {" this passes over the reference up to the brace; only "a"
                    // becomes the section.
                    while (m_at < m_text.size() && m_text[m_at] != '{')
                        ++m_at;
                    // Without a brace this lands one past the end, which the "<" tests still take
                    // as the end.
                    ++m_at;
                    m_sections.append(name);
                } else {
                    skipLine();
                }
            }
        }
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && isSpace(m_text[m_at]))
            ++m_at;
    }

    void skipLine()
    {
        while (m_at < m_text.size() && m_text[m_at] != '\n')
            ++m_at;
    }

    QByteArray readName()
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && !endsName(m_text[m_at]))
            ++m_at;
        return m_text.mid(start, m_at - start);
    }

    QByteArray readValue()
    {
        // Stops at a line end, so "key =" with nothing after it gives an empty value and not the
        // next line's text.
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            const qsizetype end = m_text.indexOf('"', m_at + 1);
            // Without a closing quote the value is the rest of the text. Inside quotes "#", "}"
            // and line ends belong to the value.
            const qsizetype stop = end < 0 ? m_text.size() : end;
            const QByteArray value = m_text.mid(m_at + 1, stop - m_at - 1);
            m_at = std::min(stop + 1, m_text.size());
            return value;
        }
        // Stopping before "}" leaves it for read(), which closes the section: "b = 1 }" gives "1".
        const qsizetype start = m_at;
        while (m_at < m_text.size() && m_text[m_at] != '\n' && m_text[m_at] != '#' &&
               m_text[m_at] != '}')
            ++m_at;
        return m_text.mid(start, m_at - start).trimmed();
    }

    QByteArray path(const QByteArray& name) const
    {
        QByteArray joined;
        for (const QByteArray& section : m_sections)
            joined += section + '.';
        return joined + name;
    }

    // Held by reference, so the text must outlive the Reader.
    const QByteArray& m_text;
    qsizetype m_at = 0;
    QList<QByteArray> m_sections;
};

} // namespace

RetransmitSettings RetransmitSettings::parse(const QByteArray& text)
{
    RetransmitSettings settings;
    // Called in file order, so the last valid value of a repeated key wins.
    Reader(text).read([&](const QByteArray& key, const QByteArray& value) {
        bool ok = false;
        if (key == "charon-nm.retransmit_tries") {
            const int tries = value.toInt(&ok);
            if (ok && tries >= 0 && tries <= maxTries)
                settings.tries = tries;
            return;
        }
        double* target = key == "charon-nm.retransmit_timeout" ? &settings.timeout
                         : key == "charon-nm.retransmit_base"  ? &settings.base
                         : key == "charon-nm.retransmit_limit" ? &settings.limit
                                                               : nullptr;
        if (!target)
            return;
        const double number = value.toDouble(&ok);
        if (ok && std::isfinite(number) && number >= 0)
            *target = number;
    });
    return settings;
}

RetransmitSettings RetransmitSettings::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcDoctor, "no charon-nm settings in %s (%s): strongSwan's retransmit defaults",
               qPrintable(path), qPrintable(file.errorString()));
        return {};
    }
    const RetransmitSettings settings = parse(file.read(maxFileBytes));
    qCInfo(lcDoctor,
           "charon-nm settings in %s: %d retransmits from %g s, each %g times later (limit %g s): "
           "%d s in all",
           qPrintable(path), settings.tries, settings.timeout, settings.base, settings.limit,
           settings.windowSeconds());
    return settings;
}

int RetransmitSettings::windowSeconds() const
{
    double total = 0;
    double wait = timeout;
    // One wait more than tries, as the last repeat is waited for too. The defaults give 4 + 7.2 +
    // 12.96 + 23.33 + 41.99 + 75.58, so 165 seconds. Stopping at a day also ends the loop early
    // for fast-growing waits.
    for (int i = 0; i <= tries && total < maxWindowSeconds; ++i) {
        total += limit > 0 ? std::min(wait, limit) : wait;
        wait *= base;
    }
    // The cap keeps the sum within what an int can hold.
    return int(std::lround(std::min(total, maxWindowSeconds)));
}

} // namespace kelvra
