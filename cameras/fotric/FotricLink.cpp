/*
 * Carries each REST request over its own short-lived restc connection. The public request methods
 * only choose the verb and the kind of output; send() does the work and returns the HTTP status or
 * a negative code. A link holds just host and port, while the login set through setCredentials()
 * lives in the restc library.
 */
#include "cameras/fotric/FotricLink.h"

#include "sdk/restc/restc.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string compact(const Json::Value& value)
{
    // An empty indentation makes JsonCpp write everything on one line, which keeps the body small
    // against the limit in send().
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

bool parse(const char* text, Json::Value& out)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text, text + std::strlen(text), &out, &errors);
}

} // namespace

FotricLink::FotricLink(QByteArray host, int port)
    : host_(std::move(host))
    , port_(port)
{ }

void FotricLink::setCredentials(const QByteArray& user, const QByteArray& password)
{
    restc_set_authroization(user.constData(), password.constData());
}

int FotricLink::get(const char* path, Json::Value* response, int timeout_ms) const
{
    return send("GET", path, nullptr, response, timeout_ms);
}

int FotricLink::getText(const char* path, std::string& text, int timeout_ms) const
{
    return send("GET", path, nullptr, nullptr, timeout_ms, &text);
}

int FotricLink::put(const char* path, const Json::Value& body, int timeout_ms) const
{
    return send("PUT", path, &body, nullptr, timeout_ms);
}

int FotricLink::post(const char* path, const Json::Value& body, int timeout_ms) const
{
    return send("POST", path, &body, nullptr, timeout_ms);
}

int FotricLink::send(const char* method, const char* path, const Json::Value* body, Json::Value* response,
    int timeout_ms, std::string* answerText) const
{
    std::string text;
    if (body) {
        // The text needs one more byte for its closing zero: 1023 bytes pass, 1024 are refused
        // before a connection is opened.
        text = compact(*body);
        if (text.size() >= static_cast<size_t>(kBufferBytes))
            return kBodyTooLong;
    }
    restc_connection* connection = restc_create_connection(host_.constData(), port_);
    if (!connection)
        return RESTC_ERR_ARGUMENT;
    restc_set_timeout(connection, timeout_ms);
    char answer[kBufferBytes];
    int status = RESTC_ERR_ARGUMENT;
    if (std::strcmp(method, "GET") == 0)
        status = restc_get(connection, path, answer, sizeof answer);
    else if (std::strcmp(method, "PUT") == 0)
        status = restc_put(connection, path, text.c_str(), answer, sizeof answer);
    else
        status = restc_post(connection, path, text.c_str(), answer, sizeof answer);
    restc_destroy_connection(connection);
    if (status == 200 && answerText)
        *answerText = answer;
    if (status == 200 && response) {
        // Parsing into a local leaves the caller's value untouched when the answer is malformed.
        // The status is still 200 then, so callers must check what the value holds.
        Json::Value parsed;
        if (parse(answer, parsed))
            *response = parsed;
    }
    return status;
}
