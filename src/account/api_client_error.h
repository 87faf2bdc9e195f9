#pragma once

#include <QString>

namespace kelvra {

// The backend client's own failures, each with one fixed text for the user.
class APIClientError
{
public:
    enum class Case {
        serverStatus,
        invalidBaseURL,
        nonWebBaseURL,
        invalidResponse,
        informationalResponse
    };

    static APIClientError serverStatus(int statusCode) { return {Case::serverStatus, statusCode}; }
    static APIClientError invalidBaseURL() { return {Case::invalidBaseURL, 0}; }
    // A base URL of another scheme than http or https (file:, ftp:…), or without a host.
    static APIClientError nonWebBaseURL() { return {Case::nonWebBaseURL, 0}; }
    static APIClientError invalidResponse() { return {Case::invalidResponse, 0}; }
    // The server sent an informational (1xx) reply and no final one after it that the HTTP
    // layer could read.
    static APIClientError informationalResponse(int statusCode)
    {
        return {Case::informationalResponse, statusCode};
    }

    Case kind() const { return m_case; }
    // The HTTP status of a serverStatus or informationalResponse error.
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
