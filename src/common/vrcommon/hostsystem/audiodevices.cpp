/*
 * Keeps a snapshot of the sound server's endpoints and answers device queries from it. Run waits
 * for changes on its own thread, refreshes the snapshot and tells listeners how it differs from
 * the one last announced. Setters go to the server through Change, which refreshes on the calling
 * thread and leaves the announcing to Run. A snapshot is never modified, only replaced, so a
 * reader holding one is untouched by a refresh. m_mutex guards the server and snapshot pointers,
 * while m_refreshMutex keeps whole refreshes in order.
 */
#include "vrcommon/hostsystem/audiodevices.h"

#include "os/audio/soundserver.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace {

constexpr uint32_t k_unReconnectIntervalMs = 5000;

std::unique_ptr<CVRAudioDevices> g_pAudioDevices;

EAudioFlow GetFlow(const os::SoundEndpoint_t& endpoint) {
    return endpoint.bRecording ? EAudioFlow::Recording : EAudioFlow::Playback;
}

const os::SoundEndpoint_t* FindById(std::span<const os::SoundEndpoint_t> endpoints,
                                    std::string_view svId) {
    const auto found = std::ranges::find(endpoints, svId, &os::SoundEndpoint_t::sId);
    return found == endpoints.end() ? nullptr : &*found;
}

// Empty when no endpoint of that flow is the default.
std::string FindDefaultId(std::span<const os::SoundEndpoint_t> endpoints, EAudioFlow eFlow) {
    const auto found = std::ranges::find_if(endpoints, [&](const os::SoundEndpoint_t& endpoint) {
        return endpoint.bDefault && GetFlow(endpoint) == eFlow;
    });
    return found == endpoints.end() ? std::string() : found->sId;
}

/// 0 for no match. A better kind of match outweighs all lesser ones together.
uint32_t RateMatch(const AudioDeviceInfo_t& device, const AudioDeviceQuery_t& query) {
    if (device.eState != EAudioDeviceState::Active && !query.bAnyState)
        return 0;
    // An empty string or a vendor id of 0 leaves that criterion out; otherwise a device with no
    // USB ids would match a query that names none.
    const bool matches[] = {!query.sId.empty() && device.sId == query.sId,
                            !query.sName.empty() && device.sName == query.sName,
                            query.unVendorId != 0 && device.unVendorId == query.unVendorId &&
                                device.unProductId == query.unProductId,
                            !query.sNamePart.empty() &&
                                StringContainsIgnoreCase(device.sName, query.sNamePart)};
    // The matches are read as a binary number, first one highest: the id alone gives 8, the other
    // three together 4 + 2 + 1 = 7.
    uint32_t unRating = 0;
    for (const bool bMatch : matches)
        unRating = unRating * 2 + bMatch;
    return unRating;
}

} // namespace

CVRAudioDevices::CVRAudioDevices() {
    Connect();
    // Taken before the thread starts, so devices already present are not announced as added, and
    // Run has a snapshot to compare with from its first pass.
    m_pAnnounced = GetEndpoints();
    if (!GetServer())
        LogInfo("No sound server is running: there are no audio devices\n");
    SetName("AudioDevices");
    Start();
}

CVRAudioDevices::~CVRAudioDevices() {
    // The stop is set before the connection is cut, so the thread finds it set when its wait ends.
    // Joining comes last because the thread uses the members until then.
    m_stop.Set();
    if (const auto pServer = GetServer())
        pServer->Disconnect();
    Join();
}

int CVRAudioDevices::Run() {
    while (true) {
        // Fetched before the stop is checked: the destructor then ends this very connection.
        const auto pServer = GetServer();
        if (m_stop.Check())
            return 0;
        // A failed wait on a live connection reconnects at once, as a timeout of 0 only polls the
        // stop. Without a server the thread sleeps for the whole interval first, and a stop during
        // that sleep sends it back to the check above.
        if (pServer && pServer->WaitForChange())
            Refresh();
        else if (!m_stop.Wait(pServer ? 0 : k_unReconnectIntervalMs))
            Connect();

        const auto pEndpoints = GetEndpoints();
        // The temporary from the exchange keeps the old snapshot alive until Announce returns.
        // m_mutex is not held here, so listeners may query this class.
        Announce(*std::exchange(m_pAnnounced, pEndpoints), *pEndpoints);
    }
}

void CVRAudioDevices::Connect() {
    std::shared_ptr<os::CSoundServer> pServer = os::CSoundServer::Connect("Lumetra");
    {
        std::scoped_lock lock(m_mutex);
        // Swapping leaves the old connection in the local pointer, so this reference to it is
        // dropped after the lock has been released.
        m_pServer.swap(pServer);
    }
    Refresh();
}

std::shared_ptr<os::CSoundServer> CVRAudioDevices::GetServer() const {
    std::scoped_lock lock(m_mutex);
    return m_pServer;
}

std::shared_ptr<const CVRAudioDevices::Endpoints_t> CVRAudioDevices::GetEndpoints() const {
    std::scoped_lock lock(m_mutex);
    return m_pEndpoints;
}

void CVRAudioDevices::Refresh() {
    // Held over both the listing and the store, so that a slow listing on one thread cannot
    // overwrite a newer one from another. m_mutex is not held during the listing, so readers do
    // not wait for the server.
    std::scoped_lock refreshLock(m_refreshMutex);
    Endpoints_t endpoints;
    // With no server, or when the listing fails, the snapshot becomes empty, and Run then
    // announces every known device as removed.
    if (const auto pServer = GetServer())
        endpoints = pServer->ListEndpoints().value_or(Endpoints_t());
    std::scoped_lock lock(m_mutex);
    m_pEndpoints = std::make_shared<const Endpoints_t>(std::move(endpoints));
}

// Compares only the two snapshots, so a device that goes and returns between them with the same
// values causes no notice.
void CVRAudioDevices::Announce(const Endpoints_t& before, const Endpoints_t& after) {
    const auto notify = [&](EAudioNotice eNotice, const std::string& sId) {
        m_listeners.ForEach([&](auto& listener) { listener.OnAudioDeviceNotice(eNotice, sId); });
    };

    for (const os::SoundEndpoint_t& old : before) {
        if (!FindById(after, old.sId))
            notify(EAudioNotice::Removed, old.sId);
    }
    for (const os::SoundEndpoint_t& now : after) {
        const os::SoundEndpoint_t* pOld = FindById(before, now.sId);
        if (!pOld) {
            notify(EAudioNotice::Added, now.sId);
            continue;
        }
        if (pOld->bUnplugged != now.bUnplugged)
            notify(EAudioNotice::StateChanged, now.sId);
        if (pOld->flVolume != now.flVolume || pOld->bMuted != now.bMuted) {
            m_volumeListeners.ForEach([&](auto& listener) {
                // Volumes above 1 are reported as 1, though the comparison uses the raw values: a
                // change from 1.2 to 1.3 still notifies, with 1.
                listener.OnAudioVolumeChanged(now.sId, std::min(now.flVolume, 1.0f), now.bMuted);
            });
        }
    }
    // Comes after the added notices, so listeners know a new device before they hear that it is
    // the default. An empty id means that no default is left.
    for (const EAudioFlow eFlow : {EAudioFlow::Playback, EAudioFlow::Recording}) {
        if (const std::string sId = FindDefaultId(after, eFlow);
            sId != FindDefaultId(before, eFlow))
            notify(EAudioNotice::DefaultChanged, sId);
    }
}

std::vector<AudioDeviceInfo_t> CVRAudioDevices::GetDevices(EAudioFlow eFlow) const {
    const auto pEndpoints = GetEndpoints();
    std::vector<AudioDeviceInfo_t> devices;
    for (const os::SoundEndpoint_t& endpoint : *pEndpoints) {
        if (GetFlow(endpoint) != eFlow)
            continue;
        // A sample format without a bit count also gets a rate and channel count of 0.
        devices.push_back({
            .sId = endpoint.sId,
            .sName = endpoint.sName,
            .sProduct = endpoint.sProduct,
            .sPort = endpoint.sPort,
            .eState =
                endpoint.bUnplugged ? EAudioDeviceState::Unplugged : EAudioDeviceState::Active,
            .bDefault = endpoint.bDefault,
            .unVendorId = endpoint.unUsbVendorId,
            .unProductId = endpoint.unUsbProductId,
            .format = {endpoint.spec.BitsPerSample() ? endpoint.spec.unSampleRate : 0,
                       endpoint.spec.BitsPerSample() ? endpoint.spec.unChannels : 0,
                       endpoint.spec.BitsPerSample()},
            .sMonitorId = endpoint.sMonitorId,
        });
    }
    return devices;
}

std::optional<AudioDeviceInfo_t>
CVRAudioDevices::FindAudioDevice(EAudioFlow eFlow, const AudioDeviceQuery_t& query) const {
    const std::vector<AudioDeviceInfo_t> devices = GetDevices(eFlow);
    const auto rate = [&](const AudioDeviceInfo_t& device) { return RateMatch(device, query); };
    // Among equal ratings the first device in the server's order wins.
    const auto best = std::ranges::max_element(devices, {}, rate);
    if (best == devices.end() || rate(*best) == 0)
        return std::nullopt;
    return *best;
}

std::string CVRAudioDevices::GetDefaultDeviceId(EAudioFlow eFlow) const {
    return FindDefaultId(*GetEndpoints(), eFlow);
}

float CVRAudioDevices::GetDeviceSoundVolume(std::string_view svId) const {
    const auto pEndpoints = GetEndpoints();
    const os::SoundEndpoint_t* pEndpoint = FindById(*pEndpoints, svId);
    // An unknown device reads as full volume.
    return pEndpoint ? std::min(pEndpoint->flVolume, 1.0f) : 1;
}

bool CVRAudioDevices::IsDeviceSoundVolumeMute(std::string_view svId) const {
    const auto pEndpoints = GetEndpoints();
    const os::SoundEndpoint_t* pEndpoint = FindById(*pEndpoints, svId);
    return pEndpoint && pEndpoint->bMuted;
}

double AudioVolumeToDecibels(double flVolume) {
    // The server's linear gain is the cube of what mixers show: 60 dB per decade.
    constexpr double k_flSilentDecibels = -200;
    // A volume of 0.5 gives about -18 dB; 0 has no logarithm and gets the fixed floor.
    return flVolume > 0 ? 60.0 * std::log10(flVolume) : k_flSilentDecibels;
}

std::optional<AudioVolumeRange_t>
CVRAudioDevices::GetDeviceVolumeRange(std::string_view svId) const {
    const auto pEndpoints = GetEndpoints();
    const os::SoundEndpoint_t* pEndpoint = FindById(*pEndpoints, svId);
    if (!pEndpoint)
        return std::nullopt;
    const double flBase = pEndpoint->flBaseVolume > 0 ? pEndpoint->flBaseVolume : 1.0;
    // At least two steps, so that the divisions by unSteps - 1 below never divide by 0.
    const uint32_t unSteps = std::max(pEndpoint->unVolumeSteps, 2u);
    AudioVolumeRange_t range;
    range.flMaxDecibels = AudioVolumeToDecibels(flBase);
    range.flMinDecibels = AudioVolumeToDecibels(flBase / (unSteps - 1));
    // With a base of 1 and 101 steps the range runs from 60 * log10(0.01) = -120 to 0 dB, in steps
    // of 1.2 dB.
    range.flStepDecibels = (range.flMaxDecibels - range.flMinDecibels) / (unSteps - 1);
    range.bHardwareVolume = pEndpoint->bHardwareVolume;
    range.bHardwareMute = pEndpoint->bHardwareMute;
    return range;
}

// The local shared pointers keep the server and the endpoint alive during the call even if the
// thread replaces both. False means no server, an unknown id or a failed change; only the last is
// logged.
template <class Function>
bool CVRAudioDevices::Change(std::string_view svId, const char* pchWhat, Function change) {
    const auto pServer = GetServer();
    const auto pEndpoints = GetEndpoints();
    const os::SoundEndpoint_t* pEndpoint = FindById(*pEndpoints, svId);
    if (!pServer || !pEndpoint)
        return false;
    if (!change(*pServer, *pEndpoint)) {
        LogWithLevel(LogLevel_Warning, "Unable to set the %s of audio device %s\n", pchWhat,
                     pEndpoint->sId.c_str());
        return false;
    }
    // The caller reads its own change at once; listeners hear of it from the thread.
    Refresh();
    return true;
}

bool CVRAudioDevices::SetDeviceSoundVolume(std::string_view svId, float flVolume) {
    return Change(svId, "volume", [&](auto& server, const auto& endpoint) {
        return server.SetVolume(endpoint, flVolume);
    });
}

bool CVRAudioDevices::SetDeviceSoundVolumeMute(std::string_view svId, bool bMuted) {
    return Change(svId, "mute state", [&](auto& server, const auto& endpoint) {
        return server.SetMuted(endpoint, bMuted);
    });
}

float CVRAudioDevices::GetDefaultVolume(EAudioFlow eFlow) const {
    const std::string sId = GetDefaultDeviceId(eFlow);
    // Without a default device playback reads as 0, while recording gets the 1 of an unknown
    // device.
    return sId.empty() && eFlow == EAudioFlow::Playback ? 0 : GetDeviceSoundVolume(sId);
}

bool CVRAudioDevices::IsDefaultMuted(EAudioFlow eFlow) const {
    return IsDeviceSoundVolumeMute(GetDefaultDeviceId(eFlow));
}

bool CVRAudioDevices::SetDeviceFormat(std::string_view svId, const AudioDeviceFormat_t& format) {
    // Bit counts other than 16 and 32 are passed on as Other, and the outcome is left to the
    // server call.
    const os::ESoundSampleFormat eSamples =
        format.unBitsPerSample == 16   ? os::ESoundSampleFormat::Signed16
        : format.unBitsPerSample == 32 ? os::ESoundSampleFormat::Float32
                                       : os::ESoundSampleFormat::Other;
    return Change(svId, "format", [&](auto& server, const auto& endpoint) {
        return server.ReloadNullSink(endpoint, {eSamples, format.unSampleRate, format.unChannels});
    });
}

bool CVRAudioDevices::SetDefaultVolume(EAudioFlow eFlow, float flVolume) {
    return SetDeviceSoundVolume(GetDefaultDeviceId(eFlow), flVolume);
}

bool CVRAudioDevices::SetDefaultMuted(EAudioFlow eFlow, bool bMuted) {
    return SetDeviceSoundVolumeMute(GetDefaultDeviceId(eFlow), bMuted);
}

// Null before VRAudioDevices_Init and after the shutdown; the caller does not own the pointer.
CVRAudioDevices* VRAudioDevices() {
    return g_pAudioDevices.get();
}

void VRAudioDevices_Init() {
    if (!g_pAudioDevices)
        g_pAudioDevices = std::make_unique<CVRAudioDevices>();
}

// Destroying the object joins its thread, and pointers obtained from VRAudioDevices dangle
// afterwards.
void VRAudioDevices_Shutdown() {
    g_pAudioDevices.reset();
}
