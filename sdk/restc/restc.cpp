/*
 * Sends blocking HTTP requests through libcurl and returns the status code or a negative error. A
 * connection holds a base URL, a time-out and one curl handle; the get, put and post calls all go
 * through one function that sets the handle up afresh for each request. The user name and password
 * are shared by all connections under a mutex, and are read anew for each request, so a change
 * applies from the next one.
 */
#include "restc.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

struct restc_connection {
    std::string base; // "http://host:port"
    long timeout_ms = RESTC_DEFAULT_TIMEOUT_MS;
    CURL* curl = nullptr;
};

namespace {

std::once_flag globalInit;
std::mutex credentialsLock;
std::string credentialUser;
std::string credentialPassword;

// The write callback of curl, which may deliver a body in several pieces. Returning any count but
// the one received would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Host names and addresses only: anything that could change the URL's meaning is refused.
bool plainHost(const char* host)
{
    if (!host || !*host)
        return false;
    for (const char* c = host; *c; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')
            || *c == '.' || *c == '-';
        if (!ok)
            return false;
    }
    return true;
}

int perform(restc_connection* connection, const char* method, const char* path, const char* body,
    char* response, int response_size)
{
    if (!connection || !connection->curl || !path || path[0] != '/' || !response || response_size <= 0)
        return RESTC_ERR_ARGUMENT;
    // Set before anything is sent, so a time-out or transport error leaves an empty string and not
    // the text of an earlier answer. After an argument error the buffer is untouched.
    response[0] = '\0';
    CURL* curl = connection->curl;
    // Clears all options, so that a body or header list from an earlier PUT cannot reach a
    // following GET. Curl keeps its open connections across a reset and can reuse them.
    curl_easy_reset(curl);
    const std::string url = connection->base + path;
    std::string received;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its time-outs, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, connection->timeout_ms);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connection->timeout_ms);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    // Sets just the verb in the request line. For PUT and POST, the POSTFIELDS option below is
    // what makes curl send a body.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    struct curl_slist* headers = nullptr;
    if (std::strcmp(method, "GET") != 0) {
        // Curl keeps this pointer without copying the text, so the body must stay valid until
        // curl_easy_perform returns.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body ? body : "");
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    {
        // Held while curl copies both strings, so that a change from another thread cannot free
        // them or mix an old name with a new password. It is released before the request, which
        // may take the full time-out.
        std::lock_guard<std::mutex> lock(credentialsLock);
        if (!credentialUser.empty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_USERNAME, credentialUser.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, credentialPassword.c_str());
        }
    }
    const CURLcode code = curl_easy_perform(curl);
    // The credentials were copied by curl; the handle must not keep them for the next request.
    curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
    // The list must outlive the transfer, because curl uses it without a copy. For a GET it is
    // null, which this call accepts.
    curl_slist_free_all(headers);
    if (code == CURLE_OPERATION_TIMEDOUT)
        return RESTC_ERR_TIMEOUT;
    if (code != CURLE_OK)
        return RESTC_ERR_TRANSPORT;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // One byte is reserved for the terminator: a 600-byte answer in a 256-byte buffer keeps 255
    // bytes. The return value does not tell that the text was cut.
    const size_t kept = std::min(received.size(), static_cast<size_t>(response_size - 1));
    std::memcpy(response, received.data(), kept);
    response[kept] = '\0';
    return static_cast<int>(status);
}

} // namespace

restc_connection* restc_create_connection(const char* host, int port)
{
    if (!plainHost(host) || port <= 0 || port > 65535)
        return nullptr;
    // The global set-up of curl must be done before handles are made, and call_once keeps two
    // threads creating their first connections from running it twice.
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto* connection = new restc_connection;
    connection->base = std::string("http://") + host + ":" + std::to_string(port);
    connection->curl = curl_easy_init();
    if (!connection->curl) {
        delete connection;
        return nullptr;
    }
    return connection;
}

void restc_destroy_connection(restc_connection* connection)
{
    if (!connection)
        return;
    curl_easy_cleanup(connection->curl);
    delete connection;
}

void restc_set_timeout(restc_connection* connection, int timeout_ms)
{
    // Zero and negative values are ignored and the old time-out stays. To curl, a total time-out
    // of 0 means no limit, so a request could block forever.
    if (connection && timeout_ms > 0)
        connection->timeout_ms = timeout_ms;
}

void restc_set_authroization(const char* user, const char* password)
{
    std::lock_guard<std::mutex> lock(credentialsLock);
    credentialUser = user ? user : "";
    credentialPassword = password ? password : "";
}

int restc_get(restc_connection* connection, const char* path, char* response, int response_size)
{
    return perform(connection, "GET", path, nullptr, response, response_size);
}

int restc_put(
    restc_connection* connection, const char* path, const char* body, char* response, int response_size)
{
    return perform(connection, "PUT", path, body, response, response_size);
}

int restc_post(
    restc_connection* connection, const char* path, const char* body, char* response, int response_size)
{
    return perform(connection, "POST", path, body, response, response_size);
}
