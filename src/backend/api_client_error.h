#pragma once

#include <QString>

namespace kelvra {

// The backend client's own failures, each with one fixed text for the user.
class APIClientError
{
public:
    enum class Case { serverStatus, invalidBaseURL, invalidResponse };

    static APIClientError serverStatus(int statusCode) { return {Case::serverStatus, statusCode}; }
    static APIClientError invalidBaseURL() { return {Case::invalidBaseURL, 0}; }
    static APIClientError invalidResponse() { return {Case::invalidResponse, 0}; }

    Case kind() const { return m_case; }
    // The HTTP status of a serverStatus error.
    int statusCode() const { return m_statusCode; }

    QString errorDescription() const;

    friend bool operator==(const APIClientError&, const APIClientError&) = default;

private:
    APIClientError(Case kind, int statusCode)
        : m_case(kind)
        , m_statusCode(statusCode)
    {}

    Case m_case;
    int m_statusCode;
};

} // namespace kelvra
