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
