/*
 * Answers the network SDK's calls from simulated devices held in memory, so no socket is opened.
 * The hcnetsim functions fill the device map, and a login ties a user number to an address that
 * later calls resolve through deviceOf. Configuration calls copy fixed-size records through
 * recordOf, while thermometry and the live stream both sample the same scene. One mutex guards the
 * shared state, and each stream's own thread gives it up around callbacks. A client has to call
 * NET_DVR_Init before login, and log in before configuring or playing.
 */
#include "hcnetsdk.h"
#include "hcnetsim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Edges are fractions of the picture, so a scene does not depend on the resolution.
struct Area {
    float left, top, right, bottom, temperature_C;
};

struct SimDevice {
    hcnetsim::Device d;
    bool online = true;
    std::vector<Area> areas;
    // Keyed by get command and channel. recordOf creates an entry on first use, whether that use
    // is a read or a write.
    std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>> records;
};

// Shared by the plays map and the stream thread, so it stays alive after it leaves the map until
// the thread is done with it.
struct Play {
    int32_t handle = -1;
    // An address and not a pointer: the device may be replaced or removed during play, so the
    // thread looks it up afresh for each frame.
    std::string address;
    NET_DVR_REALDATA_CALLBACK callback = nullptr;
    void* user = nullptr;
    // Read and written under the lock, so a stop cannot slip in unseen between the stream's check
    // and its wait.
    bool stop = false;
    std::thread thread;
};

// Guards the variables below except lastError. It is not recursive: code that holds it must not
// call an SDK or hcnetsim function that takes it.
std::mutex lock;
std::condition_variable playWake;
bool initialised = false;
std::map<std::string, SimDevice> devices;
std::vector<std::string> localAddresses{"127.0.0.1"};
std::map<int32_t, std::string> users;
// Only counts up, and reset leaves it alone, so a number from before a reset cannot name a later
// login.
int32_t nextUser = 0;
std::map<int32_t, std::shared_ptr<Play>> plays;
int32_t nextPlay = 0;
// Written only by fail, so a successful call leaves the previous error standing.
thread_local uint32_t lastError = NET_DVR_NOERROR;

// Returns 0 so a call can record its error and fail in one statement; calls that return a handle
// subtract 1 to give -1.
int fail(uint32_t error)
{
    lastError = error;
    return 0;
}

// Copies bytes because the offset need not be aligned for a word. The caller makes sure that at +
// 4 lies within the record.
void put32(std::vector<uint8_t>& r, size_t at, uint32_t v)
{
    std::memcpy(r.data() + at, &v, 4);
}

uint32_t get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float getFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

void resolution(int code, int& width, int& height)
{
    struct Entry {
        int code, width, height;
    };
    static const Entry table[] = {{1, 352, 288}, {3, 704, 576}, {12, 384, 288}, {16, 640, 480},
        {17, 1600, 1200}, {18, 800, 600}, {19, 1280, 720}, {20, 1280, 960}, {76, 640, 512}, {98, 2688, 1520}};
    // An unknown code keeps this size.
    width = 640;
    height = 480;
    for (const Entry& e : table)
        if (e.code == code) {
            width = e.width;
            height = e.height;
        }
}

// The configuration calls demand exactly these sizes from the caller's buffers; 0 stands for a
// command with no record.
size_t recordSize(uint32_t getCommand)
{
    switch (getCommand) {
    case 100:
        return 132;
    case 3368:
        return 492;
    case 3305:
        return 76;
    case 1002:
        return 7752;
    case 3216:
        return 116;
    case 3621:
        return 136;
    case 3624:
        return 8168;
    case 6766:
        return 68;
    default:
        return 0;
    }
}

// The get command a set command writes, or 0.
uint32_t storedUnder(uint32_t setCommand)
{
    switch (setCommand) {
    // These are one above their get command, so 3369 writes the record that 3368 reads.
    case 3369:
    case 3306:
    case 1003:
    case 3622:
    case 3625:
        return setCommand - 1;
    case 6766:
        return 6766;
    default:
        return 0;
    }
}

// Returns the stored record, building it with defaults the first time. The lock must be held. The
// reference stays valid as other records are added, since map entries do not move, but not once
// the device is replaced or cleared.
std::vector<uint8_t>& recordOf(SimDevice& device, uint32_t command, int32_t channel)
{
    std::vector<uint8_t>& r = device.records[{command, channel}];
    if (!r.empty())
        return r;
    r.assign(recordSize(command), 0);
    if (command == 100)
        r[124] = static_cast<uint8_t>(device.d.channels);
    // These two records begin with their own size: 492 or 8168.
    if (command == 3368 || command == 3624)
        put32(r, 0, static_cast<uint32_t>(r.size()));
    if (command == 3624)
        r[4] = 1;
    // The code goes into one place only; with the wide word in use, byte 9 stays 0 and the reader
    // has to look at word 36.
    if (command == 3216) {
        if (device.d.wideResolutionWord)
            put32(r, 36, static_cast<uint32_t>(device.d.resolutionCode));
        else
            r[9] = static_cast<uint8_t>(device.d.resolutionCode);
    }
    return r;
}

// Null for an unknown login, and also for one whose device is no longer in the map. The pointer
// may be used only while the lock is held.
SimDevice* deviceOf(int32_t user)
{
    const auto u = users.find(user);
    if (u == users.end())
        return nullptr;
    const auto d = devices.find(u->second);
    return d == devices.end() ? nullptr : &d->second;
}

float temperatureAt(const SimDevice& device, float x, float y)
{
    // Searched from the newest area back, so where areas overlap the one added last wins. The
    // right and bottom edges are outside: with areas 0..0.5 and 0.5..1, x = 0.5 belongs to the
    // second alone.
    for (auto a = device.areas.rbegin(); a != device.areas.rend(); ++a)
        if (x >= a->left && x < a->right && y >= a->top && y < a->bottom)
            return a->temperature_C;
    return device.d.base_C;
}

// Measures one thermometry rule of the stored preset against the scene, giving highest, lowest and
// average in that order. Returns false, with out untouched, for a rule that is out of range,
// disabled or without points.
bool readRule(SimDevice& device, int rule, float out[3])
{
    // Forty rules fill the preset exactly: 8 + 204 * 40 = 8168, so a higher number would read past
    // its end.
    if (rule < 0 || rule >= 40)
        return false;
    // The preset comes from the thermal channel, whichever channel the client has been using.
    const int thermal = device.d.channels == 2 ? 2 : 1;
    const std::vector<uint8_t>& preset = recordOf(device, 3624, thermal);
    const uint8_t* r = preset.data() + 8 + 204 * rule;
    if (r[0] != 1)
        return false;
    if (r[111] == 0) {
        const float t = temperatureAt(device, getFloat(r + 112), getFloat(r + 116));
        out[0] = out[1] = out[2] = t;
        return true;
    }
    // The count comes from the client's record, so it is capped: ten points end at 124 + 8 * 10 =
    // 204, the last byte of the rule.
    const uint32_t points = std::min<uint32_t>(get32(r + 120), 10);
    // The box starts inside out so that the first point sets its edges. An area is measured as its
    // bounding box, so a triangle counts its whole rectangle.
    float left = 1, top = 1, right = 0, bottom = 0;
    for (uint32_t i = 0; i < points; ++i) {
        const float x = getFloat(r + 124 + 8 * i), y = getFloat(r + 128 + 8 * i);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    if (points == 0 || left > right || top > bottom)
        return false;
    // Samples the centres of a 20 x 20 grid, 400 in all. Across a box from 0 to 1 the first column
    // lies at 0.5 / 20 = 0.025, so no sample falls on an edge unless the box has no width or
    // height.
    constexpr int kSamples = 20;
    float sum = 0, high = -1e9f, low = 1e9f;
    for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
            const float t = temperatureAt(device, left + (right - left) * (i + 0.5f) / kSamples,
                top + (bottom - top) * (j + 0.5f) / kSamples);
            sum += t;
            high = std::max(high, t);
            low = std::min(low, t);
        }
    out[0] = high;
    out[1] = low;
    out[2] = sum / (kSamples * kSamples);
    return true;
}

// Body of a stream's thread: sends one header block, then a picture per interval until stop is
// set. It takes the Play by value to hold its own share of it.
void stream(std::shared_ptr<Play> play)
{
    std::vector<uint8_t> block;
    int width = 0, height = 0, interval_ms = 40;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto d = devices.find(play->address);
        if (d == devices.end())
            return;
        // Size and interval are read once, so a device replaced during play changes the scene but
        // not the picture format.
        resolution(d->second.d.resolutionCode, width, height);
        interval_ms = d->second.d.frameInterval_ms;
    }
    uint8_t header[12] = {'H', 'K', 'S', 'M'};
    std::memcpy(header + 4, &width, 4);
    std::memcpy(header + 8, &height, 4);
    play->callback(play->handle, NET_DVR_SYSHEAD, header, sizeof header, play->user);
    // One full plane and two quarter planes follow the 12-byte header: 640 x 480 gives 12 + 460800
    // bytes. The buffer is reused for each frame, so a callback must copy what it wants to keep.
    block.resize(12 + size_t(width) * height * 3 / 2);
    std::memcpy(block.data(), "HKPF", 4);
    std::memcpy(block.data() + 4, &width, 4);
    std::memcpy(block.data() + 8, &height, 4);
    std::unique_lock<std::mutex> guard(lock);
    // The lock is held here, while a frame is painted and while stop is tested; only the callback
    // and the wait release it.
    while (!play->stop) {
        const auto d = devices.find(play->address);
        const bool online = d != devices.end() && d->second.online;
        if (online) {
            uint8_t* y = block.data() + 12;
            for (int row = 0; row < height; ++row)
                for (int col = 0; col < width; ++col) {
                    // Samples at the pixel's centre, so the picture agrees with what readRule
                    // finds at the same coordinates.
                    const float t = temperatureAt(d->second, (col + 0.5f) / width, (row + 0.5f) / height);
                    // One grey level per degree: 30 degrees gives 30, and -10 gives 16.
                    y[size_t(row) * width + col] = static_cast<uint8_t>(std::clamp(t, 16.0f, 235.0f));
                }
            std::fill(block.begin() + 12 + std::ptrdiff_t(width) * height, block.end(), uint8_t(128));
            // The callback may itself call the SDK, which would deadlock if the lock were still
            // held.
            guard.unlock();
            play->callback(play->handle, NET_DVR_STREAMDATA, block.data(),
                static_cast<uint32_t>(block.size()), play->user);
            guard.lock();
        }
        // Sleeps out the interval but ends at once on a stop. Painting and callback time come on
        // top, so the real frame period is somewhat longer. An off-line device just keeps waiting
        // here.
        playWake.wait_for(guard, std::chrono::milliseconds(interval_ms), [&] { return play->stop; });
    }
}

} // namespace

namespace hcnetsim {

// Stops the streams before clearing the devices. Login and play numbers go on counting, and the
// initialised state is kept.
void reset()
{
    std::vector<int32_t> handles;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [handle, play] : plays)
            handles.push_back(handle);
    }
    // Done without the lock, because NET_DVR_StopRealPlay takes it and then waits for a thread
    // that needs it too.
    for (int32_t h : handles)
        NET_DVR_StopRealPlay(h);
    std::lock_guard<std::mutex> guard(lock);
    devices.clear();
    users.clear();
    localAddresses = {"127.0.0.1"};
}

void addDevice(const Device& device)
{
    std::lock_guard<std::mutex> guard(lock);
    // An existing device at this address is replaced, losing its areas and records, while logins
    // and streams to the address carry on with the new one.
    devices[device.address] = SimDevice{device, true, {}, {}};
}

void setLocalAddresses(const std::vector<std::string>& addresses)
{
    std::lock_guard<std::mutex> guard(lock);
    localAddresses = addresses;
}

void addArea(
    const std::string& address, float left, float top, float right, float bottom, float temperature_C)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto d = devices.find(address);
    if (d != devices.end())
        d->second.areas.push_back({left, top, right, bottom, temperature_C});
}

void setOnline(const std::string& address, bool online)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto d = devices.find(address);
    if (d != devices.end())
        d->second.online = online;
}

std::vector<uint8_t> record(const std::string& address, uint32_t command, int32_t channel)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto d = devices.find(address);
    if (d == devices.end())
        return {};
    // Looks the record up without recordOf, so asking creates nothing. Defaults built by an
    // earlier SDK read do show up here.
    const auto r = d->second.records.find({command, channel});
    return r == d->second.records.end() ? std::vector<uint8_t>() : r->second;
}

int logins()
{
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(users.size());
}

int streams()
{
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(plays.size());
}

} // namespace hcnetsim

// Calls are not counted: one NET_DVR_Cleanup undoes any number of these. Cleanup leaves logins and
// streams as they are.
int NET_DVR_Init(void)
{
    std::lock_guard<std::mutex> guard(lock);
    initialised = true;
    return 1;
}

int NET_DVR_Cleanup(void)
{
    std::lock_guard<std::mutex> guard(lock);
    initialised = false;
    return 1;
}

uint32_t NET_DVR_GetLastError(void)
{
    return lastError;
}

int NET_DVR_GetLocalIP(char addresses[16][16], uint32_t* count, int* bind)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!initialised)
        return fail(NET_DVR_NOINIT);
    if (!addresses || !count)
        return fail(NET_DVR_PARAMETER_ERROR);
    *count = 0;
    for (const std::string& a : localAddresses) {
        // The caller's array has 16 rows of 16 characters; further addresses are dropped.
        if (*count >= 16)
            break;
        std::strncpy(addresses[*count], a.c_str(), 15);
        addresses[*count][15] = '\0';
        ++*count;
    }
    if (bind)
        *bind = 0;
    return 1;
}

int NET_DVR_SetValidIP(uint32_t, int)
{
    return 1;
}

int NET_DVR_SetConnectTime(uint32_t, uint32_t)
{
    return 1;
}

int NET_DVR_SetReconnect(uint32_t, int)
{
    return 1;
}

int NET_DVR_SetLogToFile(uint32_t, const char*, int)
{
    return 1;
}

int NET_DVR_SetLogPrint(int)
{
    return 1;
}

int32_t NET_DVR_Login_V40(
    const char* address, uint16_t port, const char* user, const char* password, NET_DVR_DEVICEINFO* info)
{
    std::lock_guard<std::mutex> guard(lock);
    // fail returns 0, so the result here is -1.
    if (!initialised)
        return fail(NET_DVR_NOINIT) - 1;
    if (!address || !user || !password || !info)
        return fail(NET_DVR_PARAMETER_ERROR) - 1;
    const auto d = devices.find(address);
    // A wrong port, an unknown address and an off-line device all look like a failed connection,
    // and this is tested before the user name and password.
    if (port != 8000 || d == devices.end() || !d->second.online)
        return fail(NET_DVR_NETWORK_FAIL_CONNECT) - 1;
    if (d->second.d.user != user)
        return fail(NET_DVR_USERNOTEXIST) - 1;
    if (d->second.d.password != password)
        return fail(NET_DVR_PASSWORD_ERROR) - 1;
    std::memset(info, 0, sizeof *info);
    // At most 47 characters are copied, so the last of the 48 bytes stays zero from the memset.
    std::strncpy(reinterpret_cast<char*>(info->serialNumber), d->second.d.serial.c_str(), 47);
    const int32_t id = nextUser++;
    users[id] = address;
    return id;
}

int NET_DVR_Logout(int32_t user)
{
    std::lock_guard<std::mutex> guard(lock);
    return users.erase(user) ? 1 : fail(NET_DVR_PARAMETER_ERROR);
}

int NET_DVR_GetDVRConfig(
    int32_t user, uint32_t command, int32_t channel, void* output, uint32_t outputSize, uint32_t* returned)
{
    std::lock_guard<std::mutex> guard(lock);
    SimDevice* device = deviceOf(user);
    // A login survives its device going off line; calls fail until the device is back, then work
    // again under the same number.
    if (!device || !device->online)
        return fail(NET_DVR_NETWORK_FAIL_CONNECT);
    if (!output)
        return fail(NET_DVR_PARAMETER_ERROR);
    // A measurement and not a stored record: the channel argument carries the rule, so channel 1
    // reads rule 0. Three floats fill the first 12 of the 44 bytes, the rest being zero.
    if (command == 23001) {
        float values[3];
        if (outputSize != 44 || !readRule(*device, channel - 1, values))
            return fail(NET_DVR_NOSUPPORT);
        std::memset(output, 0, outputSize);
        std::memcpy(output, values, sizeof values);
        if (returned)
            *returned = outputSize;
        return 1;
    }
    if (command != 100 && command != 3368 && command != 3305 && command != 1002)
        return fail(NET_DVR_NOSUPPORT);
    const std::vector<uint8_t>& r = recordOf(*device, command, channel);
    if (outputSize != r.size())
        return fail(NET_DVR_PARAMETER_ERROR);
    std::memcpy(output, r.data(), r.size());
    if (returned)
        *returned = outputSize;
    return 1;
}

int NET_DVR_SetDVRConfig(
    int32_t user, uint32_t command, int32_t channel, const void* input, uint32_t inputSize)
{
    std::lock_guard<std::mutex> guard(lock);
    SimDevice* device = deviceOf(user);
    if (!device || !device->online)
        return fail(NET_DVR_NETWORK_FAIL_CONNECT);
    // Set commands are turned into the get command that owns the record, so a later read returns
    // what was written. Those of NET_DVR_SetSTDConfig are refused.
    const uint32_t under = storedUnder(command);
    if (!under || under == 3621 || under == 3624 || under == 6766)
        return fail(NET_DVR_NOSUPPORT);
    std::vector<uint8_t>& r = recordOf(*device, under, channel);
    if (!input || inputSize != r.size())
        return fail(NET_DVR_PARAMETER_ERROR);
    std::memcpy(r.data(), input, inputSize);
    return 1;
}

int NET_DVR_GetDeviceConfig(int32_t user, uint32_t command, uint32_t count, const void* condition,
    uint32_t conditionSize, void* /*status*/, void* output, uint32_t outputSize)
{
    std::lock_guard<std::mutex> guard(lock);
    SimDevice* device = deviceOf(user);
    if (!device || !device->online)
        return fail(NET_DVR_NETWORK_FAIL_CONNECT);
    if (command != 3216)
        return fail(NET_DVR_NOSUPPORT);
    // Takes one condition at a time, and that condition must also state its own length in its
    // first word, with the channel in the word at byte 40.
    if (count != 1 || !condition || conditionSize != 112 || !output || outputSize != 116)
        return fail(NET_DVR_PARAMETER_ERROR);
    const auto* c = static_cast<const uint8_t*>(condition);
    if (get32(c) != 112)
        return fail(NET_DVR_PARAMETER_ERROR);
    const std::vector<uint8_t>& r = recordOf(*device, 3216, static_cast<int32_t>(get32(c + 40)));
    std::memcpy(output, r.data(), r.size());
    return 1;
}

namespace {

// The channel a standard configuration's condition names.
bool conditionChannel(uint32_t getCommand, const NET_DVR_STD_CONFIG& config, int32_t& channel)
{
    const auto* c = static_cast<const uint8_t*>(config.condition);
    if (!c)
        return false;
    // The preset's condition is a 72-byte structure that starts with its size and has the channel
    // next; the other records are named by a bare 4-byte channel.
    if (getCommand == 3624) {
        if (config.conditionSize != 72 || get32(c) != 72 || c[8] != 1 || c[9] != 0)
            return false;
        channel = static_cast<int32_t>(get32(c + 4));
        return true;
    }
    if (config.conditionSize != 4)
        return false;
    channel = static_cast<int32_t>(get32(c));
    return true;
}

} // namespace

int NET_DVR_GetSTDConfig(int32_t user, uint32_t command, NET_DVR_STD_CONFIG* config)
{
    std::lock_guard<std::mutex> guard(lock);
    SimDevice* device = deviceOf(user);
    if (!device || !device->online)
        return fail(NET_DVR_NETWORK_FAIL_CONNECT);
    if (command != 3621 && command != 3624)
        return fail(NET_DVR_NOSUPPORT);
    int32_t channel = 0;
    if (!config || !conditionChannel(command, *config, channel) || !config->output)
        return fail(NET_DVR_PARAMETER_ERROR);
    const std::vector<uint8_t>& r = recordOf(*device, command, channel);
    if (config->outputSize != r.size())
        return fail(NET_DVR_PARAMETER_ERROR);
    std::memcpy(config->output, r.data(), r.size());
    return 1;
}

int NET_DVR_SetSTDConfig(int32_t user, uint32_t command, NET_DVR_STD_CONFIG* config)
{
    std::lock_guard<std::mutex> guard(lock);
    SimDevice* device = deviceOf(user);
    if (!device || !device->online)
        return fail(NET_DVR_NETWORK_FAIL_CONNECT);
    const uint32_t under = storedUnder(command);
    if (under != 3621 && under != 3624 && under != 6766)
        return fail(NET_DVR_NOSUPPORT);
    int32_t channel = 0;
    // conditionChannel is given the get command, since it picks the condition's layout by that
    // number.
    if (!config || !conditionChannel(under, *config, channel) || !config->input)
        return fail(NET_DVR_PARAMETER_ERROR);
    std::vector<uint8_t>& r = recordOf(*device, under, channel);
    if (config->inputSize != r.size())
        return fail(NET_DVR_PARAMETER_ERROR);
    std::memcpy(r.data(), config->input, r.size());
    return 1;
}

// Needs only a login to a known device; nothing moves, and an off-line device is accepted too.
int NET_DVR_FocusOnePush(int32_t user, int32_t)
{
    std::lock_guard<std::mutex> guard(lock);
    return deviceOf(user) ? 1 : fail(NET_DVR_PARAMETER_ERROR);
}

// Registers the play and starts its thread. The header block may reach the callback before the
// caller has the returned handle.
int32_t NET_DVR_RealPlay_V40(
    int32_t user, const NET_DVR_PREVIEWINFO* preview, NET_DVR_REALDATA_CALLBACK callback, void* callbackUser)
{
    std::lock_guard<std::mutex> guard(lock);
    SimDevice* device = deviceOf(user);
    if (!device || !device->online)
        return fail(NET_DVR_NETWORK_FAIL_CONNECT) - 1;
    if (!preview || !callback || preview->channel < 1 || preview->channel > device->d.channels)
        return fail(NET_DVR_PARAMETER_ERROR) - 1;
    auto play = std::make_shared<Play>();
    play->handle = nextPlay++;
    play->address = device->d.address;
    play->callback = callback;
    play->user = callbackUser;
    plays[play->handle] = play;
    // The new thread first waits for the lock held here, so its thread field and map entry are set
    // before any callback runs.
    play->thread = std::thread(stream, play);
    return play->handle;
}

// Once this returns on another thread, no more callbacks come from the stream. A second stop of
// the same handle fails, as the first took it out of the map.
int NET_DVR_StopRealPlay(int32_t playHandle)
{
    std::shared_ptr<Play> play;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = plays.find(playHandle);
        if (found == plays.end())
            return fail(NET_DVR_PARAMETER_ERROR);
        play = found->second;
        plays.erase(found);
        play->stop = true;
    }
    playWake.notify_all();
    // Called from the stream's own callback, joining would mean waiting for itself, so the thread
    // is let go and ends when the callback returns.
    if (play->thread.get_id() == std::this_thread::get_id())
        play->thread.detach();
    else
        play->thread.join();
    return 1;
}
