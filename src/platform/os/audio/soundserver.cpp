/*
 * Lists and controls the sound endpoints of a PulseAudio server, turning the library's
 * asynchronous requests into blocking calls. A method takes the loop's lock, starts a request and
 * sleeps in Finish, while callbacks on the loop's thread write the reply into the method's locals
 * through a user data pointer. Open, Finish and IsConnected expect the lock to be held already.
 * Server events set m_bChanged, which WaitForChange consumes. Virtual devices are modules that the
 * server loads from an argument string, so changing the format of a null sink means unloading its
 * module and loading another.
 */
#include "os/audio/soundserver.h"

#include "os/clock.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace os {
namespace {

// Holds the loop's lock for a scope, during which the loop's thread runs no callbacks, except
// while pa_threaded_mainloop_wait gives the lock up to sleep. Callbacks must not take it, since
// they run on the loop's own thread.
class CLoopLock {
public:
    explicit CLoopLock(pa_threaded_mainloop* pLoop) : m_pLoop(pLoop) {
        pa_threaded_mainloop_lock(m_pLoop);
    }
    ~CLoopLock() { pa_threaded_mainloop_unlock(m_pLoop); }
    CLoopLock(const CLoopLock&) = delete;
    CLoopLock& operator=(const CLoopLock&) = delete;

private:
    pa_threaded_mainloop* m_pLoop;
};

// Gathered over three requests; bFailed is only ever raised on the way, so one look at the end
// covers them.
struct Listing_t {
    std::string sDefaultPlayback;
    std::string sDefaultRecording;
    std::vector<SoundEndpoint_t> endpoints;
    bool bFailed = false;
};

// PulseAudio leaves absent texts null, which std::string cannot be built from.
std::string ToString(const char* pchText) {
    return pchText ? pchText : "";
}

// Other buses number their devices too, so only USB ones are read. The text is hexadecimal: "1a2b"
// gives 6699, and a missing property gives 0.
uint16_t GetUsbId(const pa_proplist* pProperties, const char* pchKey) {
    if (ToString(pa_proplist_gets(pProperties, PA_PROP_DEVICE_BUS)) != "usb")
        return 0;
    const std::string sHex = ToString(pa_proplist_gets(pProperties, pchKey));
    return static_cast<uint16_t>(std::strtoul(sHex.c_str(), nullptr, 16));
}

// A template, so that it fits the state callbacks of both contexts and operations. A signal wakes
// all waiting threads, whatever they wait for, which is why each wait sits in a loop that tests
// its own condition.
template <class Object>
void WakeWaiters(Object*, void* pLoop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(pLoop), 0);
}

void StoreSuccess(pa_context*, int nSuccess, void* pbSuccess) {
    *static_cast<bool*>(pbSuccess) = nSuccess != 0;
}

// A null info is how the server reports that the request failed.
void StoreDefaults(pa_context*, const pa_server_info* pInfo, void* pListing) {
    auto& listing = *static_cast<Listing_t*>(pListing);
    listing.bFailed |= !pInfo;
    if (pInfo) {
        listing.sDefaultPlayback = ToString(pInfo->default_sink_name);
        listing.sDefaultRecording = ToString(pInfo->default_source_name);
    }
}

// Only the little-endian forms of the two formats are recognized; the rest become Other, for which
// BitsPerSample gives 0.
SoundSpec_t ToSpec(const pa_sample_spec& spec) {
    ESoundSampleFormat eFormat = ESoundSampleFormat::Other;
    if (spec.format == PA_SAMPLE_S16LE)
        eFormat = ESoundSampleFormat::Signed16;
    else if (spec.format == PA_SAMPLE_FLOAT32LE)
        eFormat = ESoundSampleFormat::Float32;
    return {.eFormat = eFormat, .unSampleRate = spec.rate, .unChannels = spec.channels};
}

// Called once for each sink or source, then once more with a null info and a nonzero end marker,
// which is negative on an error. The defaults must already be stored, as bDefault compares names
// with them.
template <class Info>
void AddEndpoint(pa_context*, const Info* pInfo, int nEndOfList, void* pListing) {
    constexpr bool k_bRecording = std::is_same_v<Info, pa_source_info>;
    auto& listing = *static_cast<Listing_t*>(pListing);
    listing.bFailed |= nEndOfList < 0;
    if (!pInfo)
        return;
    // Each sink has a monitor source that records what it plays; those are left out of the list.
    // Only pa_source_info has this field, so the test must be dropped at compile time for sinks.
    if constexpr (k_bRecording) {
        if (pInfo->monitor_of_sink != PA_INVALID_INDEX)
            return;
    }

    // An endpoint may have no active port. It counts as unplugged only if the port is known to be
    // unavailable, not if its state is unknown.
    const auto* pPort = pInfo->active_port;
    // The loudest channel stands for the whole: 32768 and 16384 give 0.5, as PA_VOLUME_NORM is
    // 65536. Amplified endpoints exceed 1. The raw channel values are kept so that SetVolume can
    // preserve the balance.
    const pa_cvolume& volume = pInfo->volume;
    listing.endpoints.push_back({
        .sId = ToString(pInfo->name),
        .sName = ToString(pInfo->description),
        .sProduct = ToString(pa_proplist_gets(pInfo->proplist, PA_PROP_DEVICE_PRODUCT_NAME)),
        .sPort = ToString(pPort ? pPort->description : nullptr),
        .unUsbVendorId = GetUsbId(pInfo->proplist, PA_PROP_DEVICE_VENDOR_ID),
        .unUsbProductId = GetUsbId(pInfo->proplist, PA_PROP_DEVICE_PRODUCT_ID),
        .bRecording = k_bRecording,
        .bDefault = ToString(pInfo->name) ==
                    (k_bRecording ? listing.sDefaultRecording : listing.sDefaultPlayback),
        .bUnplugged = pPort && pPort->available == PA_PORT_AVAILABLE_NO,
        .bMuted = pInfo->mute != 0,
        .flVolume = static_cast<float>(pa_cvolume_max(&volume)) / PA_VOLUME_NORM,
        .channelVolumes = {volume.values, volume.values + volume.channels},
        .spec = ToSpec(pInfo->sample_spec),
        .unOwnerModule = pInfo->owner_module,
    });
    SoundEndpoint_t& endpoint = listing.endpoints.back();
    endpoint.bNullSink =
        ToString(pa_proplist_gets(pInfo->proplist, PA_PROP_DEVICE_CLASS)) == "abstract";
    endpoint.flBaseVolume = static_cast<float>(pInfo->base_volume) / PA_VOLUME_NORM;
    endpoint.unVolumeSteps = pInfo->n_volume_steps;
    // Sinks and sources have separate flag constants, and only a sink names its monitor.
    if constexpr (k_bRecording) {
        endpoint.bHardwareVolume = (pInfo->flags & PA_SOURCE_HW_VOLUME_CTRL) != 0;
        endpoint.bHardwareMute = (pInfo->flags & PA_SOURCE_HW_MUTE_CTRL) != 0;
    } else {
        endpoint.bHardwareVolume = (pInfo->flags & PA_SINK_HW_VOLUME_CTRL) != 0;
        endpoint.bHardwareMute = (pInfo->flags & PA_SINK_HW_MUTE_CTRL) != 0;
        endpoint.sMonitorId = ToString(pInfo->monitor_source_name);
    }
}

void StoreIndex(pa_context*, uint32_t unIndex, void* punIndex) {
    *static_cast<uint32_t*>(punIndex) = unIndex;
}

// The call that ends the reply has no info and must not touch the owner already stored. For an
// unknown sink the caller's initial value remains.
void StoreOwner(pa_context*, const pa_sink_info* pInfo, int, void* punOwner) {
    if (pInfo)
        *static_cast<uint32_t*>(punOwner) = pInfo->owner_module;
}

} // namespace

uint32_t SoundSpec_t::BitsPerSample() const {
    switch (eFormat) {
    case ESoundSampleFormat::Signed16:
        return 16;
    case ESoundSampleFormat::Float32:
        return 32;
    default:
        return 0;
    }
}

// Gives null on any failure; the destructor then clears up whatever had been made by that point.
std::unique_ptr<CSoundServer> CSoundServer::Connect(const char* pchClientName) {
    std::unique_ptr<CSoundServer> pServer(new CSoundServer);
    pServer->m_pLoop = pa_threaded_mainloop_new();
    if (!pServer->m_pLoop || pa_threaded_mainloop_start(pServer->m_pLoop) < 0)
        return nullptr;

    // Declared after pServer, so on a failure it is released before the destructor stops the loop,
    // which must not be done with the lock held.
    const CLoopLock lock(pServer->m_pLoop);
    return pServer->Open(pchClientName) ? std::move(pServer) : nullptr;
}

// The context goes first, under the lock. The loop is freed with the lock released, since freeing
// waits for its thread to end.
CSoundServer::~CSoundServer() {
    if (m_pContext) {
        Disconnect();
        const CLoopLock lock(m_pLoop);
        pa_context_unref(m_pContext);
    }
    if (m_pLoop)
        pa_threaded_mainloop_free(m_pLoop);
}

bool CSoundServer::Open(const char* pchClientName) {
    m_pContext = pa_context_new(pa_threaded_mainloop_get_api(m_pLoop), pchClientName);
    if (!m_pContext)
        return false;
    pa_context_set_state_callback(m_pContext, WakeWaiters<pa_context>, m_pLoop);
    if (pa_context_connect(m_pContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    // Ends when the context is ready or has failed. After a failure the subscription below yields
    // no operation, and Finish returns false.
    while (!IsConnected() && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_pContext)))
        pa_threaded_mainloop_wait(m_pLoop);

    // Runs on the loop's thread with the lock held, which is what guards m_bChanged.
    const auto onEvent = [](pa_context*, pa_subscription_event_type_t, uint32_t, void* pThis) {
        auto& server = *static_cast<CSoundServer*>(pThis);
        server.m_bChanged = true;
        pa_threaded_mainloop_signal(server.m_pLoop, 0);
    };
    pa_context_set_subscribe_callback(m_pContext, onEvent, this);
    const auto eMask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER |
        PA_SUBSCRIPTION_MASK_CARD);
    return Finish(pa_context_subscribe(m_pContext, eMask, nullptr, nullptr));
}

bool CSoundServer::IsConnected() const {
    return pa_context_get_state(m_pContext) == PA_CONTEXT_READY;
}

// Sleeps until the operation ends and releases it; null means that the request could not be made.
// Callers pass pointers to their locals, which stay valid because this does not return while the
// operation runs. True means only that a reply came: whether the server agreed is for the callback
// to store.
bool CSoundServer::Finish(pa_operation* pOperation) {
    if (!pOperation)
        return false;
    pa_operation_set_state_callback(pOperation, WakeWaiters<pa_operation>, m_pLoop);
    while (pa_operation_get_state(pOperation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(m_pLoop);
    const bool bDone = pa_operation_get_state(pOperation) == PA_OPERATION_DONE;
    pa_operation_unref(pOperation);
    return bDone;
}

std::optional<std::vector<SoundEndpoint_t>> CSoundServer::ListEndpoints() {
    const CLoopLock lock(m_pLoop);
    Listing_t listing;
    // The defaults come first because AddEndpoint needs them for each endpoint.
    if (!Finish(pa_context_get_server_info(m_pContext, StoreDefaults, &listing)) ||
        !Finish(pa_context_get_sink_info_list(m_pContext, AddEndpoint<pa_sink_info>, &listing)) ||
        !Finish(
            pa_context_get_source_info_list(m_pContext, AddEndpoint<pa_source_info>, &listing)) ||
        listing.bFailed) {
        return std::nullopt;
    }
    return std::move(listing.endpoints);
}

// Scales the channels so that the loudest reaches the wanted volume and their proportions stay.
// Channels at 65536 and 32768 with a volume of 0.5 become 32768 and 16384. The balance is the one
// in the given endpoint, not read afresh from the server.
bool CSoundServer::SetVolume(const SoundEndpoint_t& endpoint, float flVolume) {
    // std::clamp lets a NaN through, and rounding it to an integer has no defined result.
    if (std::isnan(flVolume))
        return false;
    pa_cvolume volume{};
    // The cap keeps the copy inside the fixed array of pa_cvolume.
    volume.channels = std::min<size_t>(endpoint.channelVolumes.size(), PA_CHANNELS_MAX);
    std::copy_n(endpoint.channelVolumes.begin(), volume.channels, volume.values);
    pa_cvolume_scale(&volume, std::lround(std::clamp(flVolume, 0.0f, 1.0f) * PA_VOLUME_NORM));

    const auto pfnSet = endpoint.bRecording ? pa_context_set_source_volume_by_name
                                            : pa_context_set_sink_volume_by_name;
    const CLoopLock lock(m_pLoop);
    bool bSuccess = false;
    return Finish(pfnSet(m_pContext, endpoint.sId.c_str(), &volume, StoreSuccess, &bSuccess)) &&
           bSuccess;
}

bool CSoundServer::SetMuted(const SoundEndpoint_t& endpoint, bool bMuted) {
    const auto pfnSet =
        endpoint.bRecording ? pa_context_set_source_mute_by_name : pa_context_set_sink_mute_by_name;
    const CLoopLock lock(m_pLoop);
    bool bSuccess = false;
    return Finish(pfnSet(m_pContext, endpoint.sId.c_str(), bMuted, StoreSuccess, &bSuccess)) &&
           bSuccess;
}

namespace {

/// Module arguments quote their values; a text holding quotes or backslashes is refused.
bool IsQuotable(const std::string& sText) {
    return !sText.empty() && sText.find_first_of("\"'\\") == std::string::npos;
}

/// What CreateMonitorSource loads.
constexpr const char* k_pchMonitorSourceModule = "module-remap-source";

/// Whether a module's arguments name the source as their master, quoted or not.
bool RecordsFrom(const std::string& sArguments, const std::string& sSource) {
    for (const std::string& sMaster : {"master=\"" + sSource + "\"", "master=" + sSource}) {
        const size_t unAt = sArguments.find(sMaster);
        const size_t unEnd = unAt + sMaster.size();
        // The end is tested so that "master=speakers.monitor" does not match a module whose master
        // is "speakers.monitor2". Where nothing was found unEnd is meaningless, but then the first
        // test already fails.
        if (unAt != std::string::npos && (unEnd == sArguments.size() || sArguments[unEnd] == ' '))
            return true;
    }
    return false;
}

bool CanMakeNullSink(const std::string& sId, const std::string& sName, const SoundSpec_t& spec) {
    return IsQuotable(sId) && IsQuotable(sName) && spec.eFormat != ESoundSampleFormat::Other &&
           spec.unChannels != 0 && spec.unChannels <= PA_CHANNELS_MAX && spec.unSampleRate != 0;
}

} // namespace

// Gives PA_INVALID_INDEX if the module was not loaded, as the initial value then stays.
uint32_t CSoundServer::LoadModule(const char* pchModule, const std::string& sArguments) {
    const CLoopLock lock(m_pLoop);
    uint32_t unModule = PA_INVALID_INDEX;
    Finish(
        pa_context_load_module(m_pContext, pchModule, sArguments.c_str(), StoreIndex, &unModule));
    return unModule;
}

bool CSoundServer::UnloadModule(uint32_t unModule) {
    const CLoopLock lock(m_pLoop);
    bool bUnloaded = false;
    return Finish(pa_context_unload_module(m_pContext, unModule, StoreSuccess, &bUnloaded)) &&
           bUnloaded;
}

uint32_t CSoundServer::FindSinkOwner(const std::string& sId) {
    const CLoopLock lock(m_pLoop);
    uint32_t unOwner = PA_INVALID_INDEX;
    Finish(pa_context_get_sink_info_by_name(m_pContext, sId.c_str(), StoreOwner, &unOwner));
    return unOwner;
}

// Returns the argument strings rather than module numbers, since ReloadNullSink loads the modules
// again from them.
std::vector<std::string> CSoundServer::FindMonitorSourceModules(const std::string& sSinkId) {
    struct Search_t {
        std::string sMonitor;
        std::vector<std::string> arguments;
    } search{sSinkId + ".monitor", {}};
    // The library takes a plain function pointer, so the lambda captures nothing and reaches the
    // search through the user data.
    const auto onModule = [](pa_context*, const pa_module_info* pInfo, int, void* pSearch) {
        auto& found = *static_cast<Search_t*>(pSearch);
        // A module without arguments cannot match, so the pointer added to the list is never null.
        if (pInfo && ToString(pInfo->name) == k_pchMonitorSourceModule &&
            RecordsFrom(ToString(pInfo->argument), found.sMonitor))
            found.arguments.push_back(pInfo->argument);
    };
    const CLoopLock lock(m_pLoop);
    Finish(pa_context_get_module_info_list(m_pContext, onModule, &search));
    return search.arguments;
}

// For "speakers" and "Desk" at 48000 Hz in 16-bit stereo the arguments are sink_name="speakers"
// format=s16le rate=48000 channels=2 sink_properties='device.description="Desk"'. The name sits
// inside two kinds of quotes, so neither may occur in it.
bool CSoundServer::CreateNullSink(const std::string& sId, const std::string& sName,
                                  const SoundSpec_t& spec) {
    if (!CanMakeNullSink(sId, sName, spec))
        return false;
    const uint32_t unModule =
        LoadModule("module-null-sink",
                   "sink_name=\"" + sId + "\" format=" +
                       (spec.eFormat == ESoundSampleFormat::Signed16 ? "s16le" : "float32le") +
                       " rate=" + std::to_string(spec.unSampleRate) +
                       " channels=" + std::to_string(spec.unChannels) +
                       " sink_properties='device.description=\"" + sName + "\"'");
    if (unModule == PA_INVALID_INDEX)
        return false;
    // A name that is taken is not refused but numbered ("speakers.2"), and such a sink is not the
    // one that was asked for.
    if (FindSinkOwner(sId) == unModule)
        return true;
    UnloadModule(unModule);
    return false;
}

bool CSoundServer::CreateMonitorSource(const std::string& sSinkId, const std::string& sId,
                                       const std::string& sName) {
    if (!IsQuotable(sSinkId) || !IsQuotable(sId) || !IsQuotable(sName))
        return false;
    return LoadModule(k_pchMonitorSourceModule,
                      "master=\"" + sSinkId + ".monitor\" source_name=\"" + sId +
                          "\" source_properties='device.description=\"" + sName + "\"'") !=
           PA_INVALID_INDEX;
}

// Replaces a null sink with one of the same ID and name in another format, then restores the
// monitor sources that recorded it. False after the unload means that the old sink is gone and
// that the new one, or some of its monitor sources, may be missing. The endpoint's owner module is
// stale afterwards.
bool CSoundServer::ReloadNullSink(const SoundEndpoint_t& endpoint, const SoundSpec_t& spec) {
    // All that can be refused in advance is refused here, before the old sink is given up.
    if (endpoint.bRecording || !endpoint.bNullSink || endpoint.unOwnerModule == UINT32_MAX ||
        !CanMakeNullSink(endpoint.sId, endpoint.sName, spec))
        return false;
    // They end with the monitor that they record.
    const std::vector<std::string> monitorSources = FindMonitorSourceModules(endpoint.sId);
    if (!UnloadModule(endpoint.unOwnerModule))
        return false;
    // The server confirms an unload before it carries it out, which on a busy machine can take
    // a while: until then the old sink holds the name, and one made meanwhile would be numbered.
    constexpr std::chrono::milliseconds k_nameFreePoll{2};
    const CDeadline nameFree(std::chrono::seconds(10));
    // The lock is free between polls. If the time runs out, CreateNullSink still turns down a
    // numbered sink by comparing owners.
    while (FindSinkOwner(endpoint.sId) == endpoint.unOwnerModule && !nameFree.HasPassed())
        SleepFor(k_nameFreePoll);
    if (!CreateNullSink(endpoint.sId, endpoint.sName, spec))
        return false;
    bool bAll = true;
    // The operator &= does not short-circuit, so one failure does not keep the remaining sources
    // from being loaded.
    for (const std::string& sArguments : monitorSources)
        bAll &= LoadModule(k_pchMonitorSourceModule, sArguments) != PA_INVALID_INDEX;
    return bAll;
}

// Returns at once if something changed since the last call, and several changes count as one.
// False means that the connection has ended.
bool CSoundServer::WaitForChange() {
    const CLoopLock lock(m_pLoop);
    while (IsConnected() && !std::exchange(m_bChanged, false))
        pa_threaded_mainloop_wait(m_pLoop);
    return IsConnected();
}

// May be called from another thread to end a WaitForChange: the context's state callback wakes the
// waiter, which then finds itself disconnected.
void CSoundServer::Disconnect() {
    const CLoopLock lock(m_pLoop);
    pa_context_disconnect(m_pContext);
}

} // namespace os
