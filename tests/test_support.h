#pragma once

// QtTest support for the plain std types the model uses.

#include <QString>
#include <QTest>

#include <optional>
#include <string>

namespace QTest {

inline char* toString(const std::string& text)
{
    return toString(QString::fromStdString(text));
}

template <typename T>
char* toString(const std::optional<T>& optional)
{
    if (!optional)
        return qstrdup("(absent)");
    if constexpr (std::is_same_v<T, bool>)
        return qstrdup(*optional ? "true" : "false");
    else
        return toString(*optional);
}

inline bool qCompare(const std::string& actual, const char* expected, const char* actualText,
                     const char* expectedText, const char* file, int line)
{
    return qCompare(QString::fromStdString(actual), QString::fromUtf8(expected), actualText,
                    expectedText, file, line);
}

} // namespace QTest

#include <QTemporaryDir>

namespace kelvra {

// Points HOME and the XDG directories at a throwaway directory for the life of the test, so a
// test never reads or writes the settings of whoever runs it. Child processes inherit it.
class TestHome
{
public:
    TestHome()
    {
        const QByteArray home = m_dir.path().toUtf8();
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace kelvra
