#pragma once

// Our REST client for the REST thermal camera: one connection per host and port,
// synchronous GET, PUT and POST with a JSON text body, the HTTP status as result.
// Built on libcurl; every call runs on the caller's thread and blocks for at most
// the connection's time-out.
//
// Results: the HTTP status (200, 201, 404, ...) when the camera answered, or one
// of the negative RESTC_ERR_ codes when it did not. Responses are copied into
// the caller's buffer, cut to fit and always zero-terminated.
//
// Threads: connections are independent; one connection is used by one thread at
// a time. The credentials are process-wide and may be set from any thread.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct restc_connection restc_connection;

enum {
    RESTC_ERR_ARGUMENT = -1, // no connection, path or buffer
    RESTC_ERR_TRANSPORT = -2, // refused, unreachable, reset
    RESTC_ERR_TIMEOUT = -3, // no complete answer within the time-out
};

// Default time-out of a new connection.
enum { RESTC_DEFAULT_TIMEOUT_MS = 5000 };

// Nothing is sent yet; null when the host is empty or the port out of range.
restc_connection* restc_create_connection(const char* host, int port);
void restc_destroy_connection(restc_connection* connection);
// Whole-request time-out (connection included), in milliseconds.
void restc_set_timeout(restc_connection* connection, int timeout_ms);
// Basic authorisation for every later request of the process; an empty user sends none.
void restc_set_authroization(const char* user, const char* password);

int restc_get(restc_connection* connection, const char* path, char* response, int response_size);
// body: JSON text, sent as application/json; null sends an empty body.
int restc_put(
    restc_connection* connection, const char* path, const char* body, char* response, int response_size);
int restc_post(
    restc_connection* connection, const char* path, const char* body, char* response, int response_size);

#ifdef __cplusplus
}
#endif
