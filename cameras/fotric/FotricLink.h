#pragma once

#include <QByteArray>

#include <json/value.h>

#include <string>

// One REST request to a REST thermal camera at its port 10080: opens its own client
// connection, sends the body as compact JSON, parses a 200 answer as JSON, closes.
// Holds nothing between requests, so any thread may use it.
class FotricLink {
public:
    static constexpr int kRestPort = 10080;
    static constexpr int kBufferBytes = 1024;
    // Requests that name no time-out of their own. The camera answers in a few ms;
    // a longer wait would only hold up the thread that asks when it is gone.
    static constexpr int kDefaultTimeout_ms = 1000;
    // Not sent: the body does not fit the camera's buffer.
    static constexpr int kBodyTooLong = -10;

    explicit FotricLink(QByteArray host, int port = kRestPort);

    // The status (200, 404, ...) or a negative code when no answer came; `response`
    // is set only for a 200 answer that parses as JSON.
    int get(const char* path, Json::Value* response = nullptr, int timeout_ms = kDefaultTimeout_ms) const;
    // A GET whose answer is kept as text (`text` set for a 200 answer only).
    int getText(const char* path, std::string& text, int timeout_ms = kDefaultTimeout_ms) const;
    int put(const char* path, const Json::Value& body, int timeout_ms = kDefaultTimeout_ms) const;
    int post(const char* path, const Json::Value& body, int timeout_ms = kDefaultTimeout_ms) const;

    // The login of every later request of the process (empty user: none).
    static void setCredentials(const QByteArray& user, const QByteArray& password);

    const QByteArray& host() const { return host_; }

private:
    int send(const char* method, const char* path, const Json::Value* body, Json::Value* response,
        int timeout_ms, std::string* text = nullptr) const;

    QByteArray host_;
    int port_;
};
