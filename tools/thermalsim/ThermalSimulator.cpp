/*
 * Runs an HTTP interface on one thread and a raw frame stream on another, both reading one scene
 * and one clock. REST handlers share a wrapper that logs the request, waits out the current fault,
 * checks the login and looks for a scripted answer before the real handler runs. The stream side
 * accepts sockets and gives each client its own thread, which renders and sends frames until told
 * to stop. lock_ guards the fault, log, objects and configuration, while clientsLock_ guards the
 * stream clients. Shutting down must first release waiting handlers, then join threads, and lock_
 * must not be held while joining, because the handlers need it to finish.
 */
#include "tools/thermalsim/ThermalSimulator.h"

#include "sdk/streamsdk/streamsdk.h"

#include <httplib.h>
#include <json/reader.h>
#include <json/writer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// False on malformed text. Success says nothing about the type of the value, so the handlers check
// for a string or an object themselves.
bool parse(const std::string& text, Json::Value& out)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

void answer(httplib::Response& res, const Json::Value& value)
{
    res.status = 200;
    res.set_content(compact(value), "application/json");
}

// Packs three bytes into 24 bits and cuts them into four 6-bit digits. A short last group is
// filled with zero bits: "ab" gives 0x616200, digits 24, 22 and 8, so "YWI=".
std::string base64(const std::string& in)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const size_t n = std::min<size_t>(3, in.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<uint8_t>(in[i + k]) : 0);
        // n input bytes yield n + 1 digits; the remaining places are padding.
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Two 32-bit values as eight hex digits each make 16 characters, which with the terminator fit the
// 20-byte buffer.
std::string newBootId()
{
    std::random_device entropy;
    char text[20];
    std::snprintf(text, sizeof text, "%08x%08x", entropy(), entropy());
    return text;
}

Json::Value reading(double t)
{
    Json::Value v(Json::objectValue);
    v["t"] = t;
    return v;
}

} // namespace

ThermalSimulator::ThermalSimulator(Options options)
    : options_(std::move(options))
{
    resetState();
    bootId_ = newBootId();
}

// Takes lock_ itself, so a caller must not hold it. Request log, scripted answers, fault and boot
// id are left as they are; restart() decides about the boot id.
void ThermalSimulator::resetState()
{
    std::lock_guard<std::mutex> guard(lock_);
    configuration_ = Json::Value(Json::objectValue);
    configuration_["emissivity"] = 0.95;
    configuration_["reflect-t"] = 20;
    configuration_["ambient-t"] = 20;
    configuration_["distance"] = 1.0;
    objects_.clear();
    calibrationMode_.clear();
}

ThermalSimulator::ThermalSimulator()
    : ThermalSimulator(Options())
{ }

// The threads use the members, and destroying a std::thread that is still joinable ends the
// process, so everything is joined first.
ThermalSimulator::~ThermalSimulator()
{
    stop();
}

// Counts from the last start(), so a restart plays the area scripts from the beginning. Leaving
// the Refuse fault reopens the ports without touching started_, and the scene's time runs on.
double ThermalSimulator::sceneTime_s() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

bool ThermalSimulator::start()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Cleared before the ports open: a request arriving while it is still set would get 503
        // from waitOutFault().
        stopping_ = false;
    }
    started_ = std::chrono::steady_clock::now();
    if (!listenRest())
        return false;
    if (!listenStream()) {
        stopRest();
        return false;
    }
    return true;
}

// Safe to repeat, since both stop functions return at once when their side is not running. The
// flag and the wake-up must come before stopRest(): it joins the server thread, which waits for
// its handlers, and a stalled handler would otherwise sleep on.
void ThermalSimulator::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    faultChanged_.notify_all();
    stopRest();
    stopStream();
}

bool ThermalSimulator::restart(std::map<std::string, Json::Value> objects, bool keepBootId)
{
    // With all server threads joined, no client can see the state between the reset and the
    // arrival of the new objects.
    stop();
    resetState();
    {
        std::lock_guard<std::mutex> guard(lock_);
        objects_ = std::move(objects);
        if (!keepBootId)
            bootId_ = newBootId();
    }
    return start();
}

std::string ThermalSimulator::bootId() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return bootId_;
}

// A replaced script goes to the end of the list, which matters because scripted() takes the first
// match. With "/sensor" added before "/sensor/dimension" for the same method, the first one
// answers both.
void ThermalSimulator::script(
    const std::string& method, const std::string& pathPrefix, int status, std::string body)
{
    std::lock_guard<std::mutex> guard(lock_);
    scripts_.erase(std::remove_if(scripts_.begin(), scripts_.end(),
                       [&](const Scripted& s) { return s.method == method && s.pathPrefix == pathPrefix; }),
        scripts_.end());
    scripts_.push_back({method, pathPrefix, status, std::move(body)});
}

void ThermalSimulator::clearScripts()
{
    std::lock_guard<std::mutex> guard(lock_);
    scripts_.clear();
}

// Copies the entry out under the lock, so the handler can use it even if the scripts are changed
// meanwhile. An empty prefix matches every path of the method.
bool ThermalSimulator::scripted(const std::string& method, const std::string& path, Scripted& out) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const Scripted& s : scripts_) {
        if (s.method == method && path.compare(0, s.pathPrefix.size(), s.pathPrefix) == 0) {
            out = s;
            return true;
        }
    }
    return false;
}

void ThermalSimulator::setFault(Fault fault, int slowDelay_ms)
{
    Fault before;
    {
        std::lock_guard<std::mutex> guard(lock_);
        before = fault_;
        fault_ = fault;
        slowDelay_ms_ = slowDelay_ms;
    }
    // Must precede stopRest() below, so that handlers held by Stall wake, see the new fault and
    // finish. lock_ is already released here because they need it to wake.
    faultChanged_.notify_all();
    // Only a change into or out of Refuse touches the listeners; setting it twice does nothing
    // more.
    if (fault == Fault::Refuse && before != Fault::Refuse) {
        stopRest();
        stopStream();
    } else if (fault != Fault::Refuse && before == Fault::Refuse) {
        listenRest();
        listenStream();
    }
    if (fault == Fault::DropStream) {
        std::lock_guard<std::mutex> guard(clientsLock_);
        // Only shut down here, which makes the client's send or recv fail; serveStream() then
        // closes the descriptor itself.
        for (int fd : clientSockets_)
            shutdown(fd, SHUT_RDWR);
    }
}

// A Slow delay that has begun ends early only for a stop, not for a change of fault. The second
// wait applies after it too, so a request is held if the fault became Stall in the meantime.
bool ThermalSimulator::waitOutFault()
{
    std::unique_lock<std::mutex> guard(lock_);
    if (fault_ == Fault::Slow) {
        const int delay = slowDelay_ms_;
        faultChanged_.wait_for(guard, std::chrono::milliseconds(delay), [this] { return stopping_; });
    }
    faultChanged_.wait(guard, [this] { return stopping_ || fault_ != Fault::Stall; });
    return !stopping_;
}

std::vector<ThermalSimulator::Request> ThermalSimulator::requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void ThermalSimulator::clearRequests()
{
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
}

// A null value means no such object; the GET handler turns that into 404.
Json::Value ThermalSimulator::object(const std::string& kindAndLabel) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = objects_.find(kindAndLabel);
    return found == objects_.end() ? Json::Value() : found->second;
}

Json::Value ThermalSimulator::configuration() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return configuration_;
}

std::string ThermalSimulator::calibrationMode() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return calibrationMode_;
}

void ThermalSimulator::buildServer()
{
    server_ = std::make_unique<httplib::Server>();
    httplib::Server& s = *server_;
    // Every route: logged, held by the fault, refused without the right login.
    auto route = [this](std::function<void(const httplib::Request&, httplib::Response&)> handle) {
        // Captures the handler by value, because the server keeps this function long after
        // buildServer() has returned.
        return [this, handle](const httplib::Request& req, httplib::Response& res) {
            std::string path = req.path;
            if (!req.params.empty()) {
                path += '?';
                for (const auto& [key, value] : req.params)
                    path += key + (value.empty() ? "" : "=" + value);
            }
            {
                // Logged before the fault and the login check, so stalled and rejected requests
                // appear in requests() as well.
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back({req.method, path, req.body});
            }
            // Called without lock_, so the callback may use the simulator's locking calls.
            if (options_.onRequest)
                options_.onRequest({req.method, path, req.body});
            if (!waitOutFault()) {
                res.status = 503;
                return;
            }
            if (!options_.user.empty()) {
                const std::string expected = "Basic " + base64(options_.user + ":" + options_.password);
                if (req.get_header_value("Authorization") != expected) {
                    res.status = 401;
                    return;
                }
            }
            Scripted own;
            // A scripted answer replaces the real handler entirely: a scripted PUT stores nothing.
            if (scripted(req.method, path, own)) {
                res.status = own.status;
                res.set_content(own.body, "application/json");
                return;
            }
            handle(req, res);
        };
    };

    s.Get("/sensor/dimension", route([this](const httplib::Request&, httplib::Response& res) {
        Json::Value v(Json::objectValue);
        v["w"] = scene_.width();
        v["h"] = scene_.height();
        answer(res, v);
    }));
    s.Get("/admin/boot-id", route([this](const httplib::Request&, httplib::Response& res) {
        Json::Value v(Json::objectValue);
        v["boot-id"] = bootId();
        answer(res, v);
    }));
    s.Put("/sensor/cali-mode", route([this](const httplib::Request& req, httplib::Response& res) {
        Json::Value mode;
        // The body has to be a JSON string, quotes included; a bare word is rejected.
        if (!parse(req.body, mode) || !mode.isString()) {
            res.status = 400;
            return;
        }
        std::lock_guard<std::mutex> guard(lock_);
        calibrationMode_ = mode.asString();
        res.status = 200;
    }));
    s.Post("/sensor/cali", route([this](const httplib::Request&, httplib::Response& res) {
        ++calibrations_;
        res.status = 200;
    }));
    s.Get("/isp/instrument/jconfig",
        route([this](const httplib::Request&, httplib::Response& res) { answer(res, configuration()); }));
    s.Put("/isp/instrument/jconfig", route([this](const httplib::Request& req, httplib::Response& res) {
        Json::Value body;
        if (!parse(req.body, body) || !body.isObject()) {
            res.status = 400;
            return;
        }
        std::lock_guard<std::mutex> guard(lock_);
        // Merges: keys in the body overwrite or add, the others keep their values.
        for (const std::string& key : body.getMemberNames())
            configuration_[key] = body[key];
        res.status = 200;
    }));
    s.Put(R"(/isp/instrument/objects/(points|regions)/([A-Za-z0-9]+))",
        route([this](const httplib::Request& req, httplib::Response& res) {
            Json::Value body;
            // The label in the body must equal the last part of the path; a missing label reads as
            // null and is rejected too. The stored object is then replaced whole, not merged.
            if (!parse(req.body, body) || !body.isObject()
                || body["label"] != Json::Value(req.matches[2].str())) {
                res.status = 400;
                return;
            }
            std::lock_guard<std::mutex> guard(lock_);
            objects_[req.matches[1].str() + "/" + req.matches[2].str()] = body;
            res.status = 200;
        }));
    s.Get(R"(/isp/instrument/objects/(points|regions)/([A-Za-z0-9]+))",
        route([this](const httplib::Request& req, httplib::Response& res) {
            const std::string kind = req.matches[1].str();
            // A copy, so lock_ is free again while the scene is measured.
            const Json::Value held = object(kind + "/" + req.matches[2].str());
            if (held.isNull()) {
                res.status = 404;
                return;
            }
            if (!req.has_param("value")) {
                answer(res, held);
                return;
            }
            const double t_s = sceneTime_s();
            const double offset = held.get("offset", 0).asDouble();
            if (kind == "points") {
                const Json::Value& pos = held["pos"];
                answer(res, reading(scene_.temperatureAt(pos["x"].asInt(), pos["y"].asInt(), t_s) + offset));
                return;
            }
            // A region is measured over its polygon's bounding box, whatever the shape. The
            // largest coordinates count as exclusive: corners (10, 20) to (30, 40) are passed on
            // as 10, 20, 29, 39.
            int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
            for (const Json::Value& p : held["polygon"]) {
                left = std::min(left, p["x"].asInt());
                top = std::min(top, p["y"].asInt());
                right = std::max(right, p["x"].asInt());
                bottom = std::max(bottom, p["y"].asInt());
            }
            const ThermalScene::Stats stats = scene_.statsIn(left, top, right - 1, bottom - 1, t_s);
            Json::Value v(Json::objectValue);
            v["avg"] = reading(stats.average + offset);
            v["max"] = reading(stats.maximum + offset);
            v["min"] = reading(stats.minimum + offset);
            answer(res, v);
        }));
    s.Get("/stream/video/raw", route([this](const httplib::Request&, httplib::Response& res) {
        Json::Value v(Json::objectValue);
        v["max-packet-size"] = 65536;
        v["port"] = options_.streamPort;
        answer(res, v);
    }));
}

bool ThermalSimulator::listenRest()
{
    stopRest();
    buildServer();
    // Binding on the caller's thread lets a taken port be reported as the return value; only the
    // serving moves to restThread_.
    if (!server_->bind_to_port(options_.host.c_str(), options_.restPort)) {
        server_.reset();
        return false;
    }
    restThread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // A stop before the server runs would not reach it, and stopRest would wait forever.
    for (int waited_ms = 0; !server_->is_running() && waited_ms < 2000; ++waited_ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The thread holds a plain pointer to the server, so it must be joined before the server is
// destroyed.
void ThermalSimulator::stopRest()
{
    if (!server_)
        return;
    server_->stop();
    if (restThread_.joinable())
        restThread_.join();
    server_.reset();
}

bool ThermalSimulator::listenStream()
{
    stopStream();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int yes = 1;
    // Lets the port be bound again soon after a stop, while old connections are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options_.streamPort));
    // inet_pton takes numeric IPv4 addresses only, so a host name such as "localhost" fails here.
    if (inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1
        || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    streamListener_ = fd;
    // Set before the acceptor starts, or its loop could end at once.
    streamOpen_ = true;
    streamAcceptor_ = std::thread([this] { acceptStream(); });
    return true;
}

// The acceptor is joined before its socket is closed, so it cannot poll a closed descriptor and no
// client is added afterwards. The clients are joined outside clientsLock_, since each takes it on
// its way out.
void ThermalSimulator::stopStream()
{
    if (!streamAcceptor_.joinable())
        return;
    streamOpen_ = false;
    streamAcceptor_.join();
    close(streamListener_);
    streamListener_ = -1;
    std::vector<std::thread> clients;
    {
        std::lock_guard<std::mutex> guard(clientsLock_);
        for (int fd : clientSockets_)
            shutdown(fd, SHUT_RDWR);
        clients.swap(clients_);
    }
    for (std::thread& client : clients)
        client.join();
}

void ThermalSimulator::acceptStream()
{
    while (streamOpen_) {
        pollfd p{streamListener_, POLLIN, 0};
        // The 50 ms limit is how soon a cleared streamOpen_ is noticed.
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int fd = accept4(streamListener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        bool dropping;
        {
            std::lock_guard<std::mutex> guard(lock_);
            dropping = fault_ == Fault::DropStream;
        }
        if (dropping) {
            close(fd);
            continue;
        }
        std::lock_guard<std::mutex> guard(clientsLock_);
        clientSockets_.push_back(fd);
        // A finished client's thread object stays in clients_ until stopStream() joins it.
        clients_.emplace_back([this, fd] { serveStream(fd); });
    }
}

void ThermalSimulator::serveStream(int fd)
{
    // The request: one line naming the stream.
    std::string request;
    char c = 0;
    // Ends at a newline, at 256 characters, after 2 s without a byte or when the peer closes. Only
    // the newline leaves c as '\n', which the frame loop demands, so a cut-off request gets no
    // frames.
    while (request.size() < 256) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0 || recv(fd, &c, 1, 0) != 1 || c == '\n')
            break;
        request += c;
    }
    std::vector<uint16_t> values;
    std::vector<uint8_t> bytes;
    uint32_t sequence = 0;
    while (streamOpen_ && c == '\n' && request == "/video/raw") {
        Fault fault;
        int interval;
        {
            // Copied so that rendering and sending run without lock_; a slow stream client does
            // not hold up REST.
            std::lock_guard<std::mutex> guard(lock_);
            fault = fault_;
            interval = options_.frameInterval_ms;
        }
        if (fault == Fault::DropStream)
            break;
        // Stall keeps the connection open and leaves the sequence number where it is.
        if (fault != Fault::Stall) {
            scene_.render(sceneTime_s(), values);
            bytes.resize(STREAMSDK_HEADER_BYTES + values.size() * 2);
            streamsdk_encode_header(bytes.data(), static_cast<uint32_t>(scene_.width()),
                static_cast<uint32_t>(scene_.height()), sequence++);
            for (size_t i = 0; i < values.size(); ++i) {
                // Low byte first: 30 degrees is raw 1300, 0x0514, sent as 0x14 0x05.
                bytes[STREAMSDK_HEADER_BYTES + 2 * i] = static_cast<uint8_t>(values[i]);
                bytes[STREAMSDK_HEADER_BYTES + 2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
            }
            size_t sent = 0;
            while (sent < bytes.size()) {
                // send may take only part of the frame, hence the loop. MSG_NOSIGNAL turns a
                // vanished client into an error instead of a SIGPIPE.
                const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            if (sent < bytes.size())
                break;
            ++framesSent_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
    // Removing and closing under one lock keeps every listed descriptor open. Otherwise its number
    // could be reused and a shutdown would hit a stranger's socket.
    std::lock_guard<std::mutex> guard(clientsLock_);
    clientSockets_.erase(std::remove(clientSockets_.begin(), clientSockets_.end(), fd), clientSockets_.end());
    close(fd);
}
