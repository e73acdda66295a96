#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace os {

enum class ESoundSampleFormat : uint8_t {
    Other = 0,
    Signed16 = 1, ///< Little-endian.
    Float32 = 2,  ///< Little-endian, -1 to 1.
};

/// How an endpoint's samples are laid out, interleaved.
struct SoundSpec_t {
    ESoundSampleFormat eFormat = ESoundSampleFormat::Other;
    uint32_t unSampleRate = 0;
    uint32_t unChannels = 0;

    uint32_t BitsPerSample() const;
    friend bool operator==(const SoundSpec_t&, const SoundSpec_t&) = default;
};

/// Something that plays or records sound. The monitor of a playback endpoint is none.
struct SoundEndpoint_t {
    std::string sId;
    std::string sName; ///< For people, as are the next two.
    std::string sProduct;
    std::string sPort; ///< "Headphones", for example.
    uint16_t unUsbVendorId = 0;
    uint16_t unUsbProductId = 0;
    bool bRecording = false;
    bool bDefault = false;
    bool bUnplugged = false;
    bool bMuted = false;
    float flVolume = 0; ///< Of the loudest channel, as mixers show it; 1 is unamplified.
    std::vector<uint32_t> channelVolumes; ///< In the server's units.
    SoundSpec_t spec;
    /// A playback endpoint's monitor, which records what it plays.
    std::string sMonitorId;
    /// The level at which the endpoint neither amplifies nor attenuates, as flVolume reads.
    float flBaseVolume = 1;
    /// Distinct levels from silence up to the base level; 0 when the server does not say.
    uint32_t unVolumeSteps = 0;
    bool bHardwareVolume = false; ///< The device itself sets the level, not the server.
    bool bHardwareMute = false;
    /// Only an endpoint made by a null-sink module can be made anew with another spec.
    bool bNullSink = false;
    uint32_t unOwnerModule = UINT32_MAX;
};

/// A connection to the user's PulseAudio server. Any thread may use it.
class CSoundServer {
public:
    /// Null when no server runs. None is started.
    static std::unique_ptr<CSoundServer> Connect(const char* pchClientName);
    ~CSoundServer();

    CSoundServer(const CSoundServer&) = delete;
    CSoundServer& operator=(const CSoundServer&) = delete;

    /// Nothing when the server does not answer.
    std::optional<std::vector<SoundEndpoint_t>> ListEndpoints();

    /// Keeps the balance between the channels.
    bool SetVolume(const SoundEndpoint_t& endpoint, float flVolume);
    bool SetMuted(const SoundEndpoint_t& endpoint, bool bMuted);

    /// Makes a null sink anew with another spec, under the same name and description. Streams
    /// that played into it or recorded its monitor end; sources made over its monitor
    /// (CreateMonitorSource) are made again over the new one.
    bool ReloadNullSink(const SoundEndpoint_t& endpoint, const SoundSpec_t& spec);
    /// A virtual playback endpoint, and a recording endpoint that hears it, as a driver makes them.
    bool CreateNullSink(const std::string& sId, const std::string& sName, const SoundSpec_t& spec);
    bool CreateMonitorSource(const std::string& sSinkId, const std::string& sId,
                             const std::string& sName);

    /// Returns when the list may have changed since the last call; false once the connection ended.
    bool WaitForChange();

    /// Ends the connection, and with it every wait on another thread.
    void Disconnect();

private:
    CSoundServer() = default;

    // These three need the main loop's lock.
    bool Open(const char* pchClientName);
    bool IsConnected() const;
    bool Finish(pa_operation* pOperation);
    /// The new module's index; PA_INVALID_INDEX when it did not load.
    uint32_t LoadModule(const char* pchModule, const std::string& sArguments);
    bool UnloadModule(uint32_t unModule);
    /// The module that made the sink of that name; PA_INVALID_INDEX when there is none.
    uint32_t FindSinkOwner(const std::string& sId);
    /// The arguments of the modules that make a source over that sink's monitor.
    std::vector<std::string> FindMonitorSourceModules(const std::string& sSinkId);

    pa_threaded_mainloop* m_pLoop = nullptr;
    pa_context* m_pContext = nullptr;
    bool m_bChanged = false;
};

} // namespace os
