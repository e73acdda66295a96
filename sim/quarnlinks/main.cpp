// The store client's link handler: "quarnlinks <link>". "quarn://installaudiocapturedriver" makes
// the streaming driver's virtual sound devices in the user's sound server, as the store client's
// audio driver install does: the speakers (a null sink) and the microphone (a null sink with a
// recording source of the same name over its monitor). Devices that exist are kept. Exits 0 when
// the devices exist, 1 for a link it does not know, 2 when the sound server refused.
#include "os/audio/soundserver.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view k_svInstallAudio = "quarn://installaudiocapturedriver";
constexpr const char* k_pchSpeakersId = "quarn_streaming_speakers";
constexpr const char* k_pchMicrophoneId = "quarn_streaming_microphone";
constexpr const char* k_pchMicrophoneInputId = "quarn_streaming_microphone_input";
constexpr os::SoundSpec_t k_deviceSpec = {os::ESoundSampleFormat::Float32, 48000, 2};

bool Exists(const std::vector<os::SoundEndpoint_t>& endpoints, const std::string& sId) {
    for (const os::SoundEndpoint_t& endpoint : endpoints) {
        if (endpoint.sId == sId)
            return true;
    }
    return false;
}

bool InstallAudioDevices() {
    const auto pServer = os::CSoundServer::Connect("quarnlinks");
    const auto endpoints = pServer ? pServer->ListEndpoints() : std::nullopt;
    if (!endpoints)
        return false;
    const auto make = [&](const char* pchId, auto create) {
        return Exists(*endpoints, pchId) || create();
    };
    return make(k_pchSpeakersId,
                [&] {
                    return pServer->CreateNullSink(k_pchSpeakersId, "Quarn Streaming Speakers",
                                                   k_deviceSpec);
                }) &&
           make(k_pchMicrophoneId,
                [&] {
                    return pServer->CreateNullSink(k_pchMicrophoneId, "Quarn Streaming Microphone",
                                                   k_deviceSpec);
                }) &&
           make(k_pchMicrophoneInputId, [&] {
               return pServer->CreateMonitorSource(k_pchMicrophoneId, k_pchMicrophoneInputId,
                                                   "Quarn Streaming Microphone");
           });
}

} // namespace

int main(int nArguments, char** ppArguments) {
    if (nArguments != 2 || ppArguments[1] != k_svInstallAudio) {
        std::fprintf(stderr, "quarnlinks: unknown link\n");
        return 1;
    }
    if (!InstallAudioDevices()) {
        std::fprintf(stderr, "quarnlinks: the sound server refused the devices\n");
        return 2;
    }
    return 0;
}
