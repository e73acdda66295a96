/*
 * Records and plays sound with blocking calls over PulseAudio's simple API. Record and Play both
 * translate the spec through ToPulse, work out buffer sizes in bytes and open a stream, which the
 * returned object owns until its destructor frees it. A failure to open gives null and an error
 * code through pnError, while a failed Read or Write leaves its code in m_nLastError.
 */
#include "os/audio/soundstream.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <optional>

namespace os {
namespace {

std::optional<pa_sample_spec> ToPulse(const SoundSpec_t& spec) {
    pa_sample_spec pulse{};
    switch (spec.eFormat) {
    case ESoundSampleFormat::Signed16:
        pulse.format = PA_SAMPLE_S16LE;
        break;
    case ESoundSampleFormat::Float32:
        pulse.format = PA_SAMPLE_FLOAT32LE;
        break;
    default:
        return std::nullopt;
    }
    pulse.rate = spec.unSampleRate;
    pulse.channels = static_cast<uint8_t>(spec.unChannels);
    // The full channel count is compared as well, because the cast above keeps only the low byte:
    // 258 channels would turn into 2 and pass as valid. Zero channels or a rate out of range fail
    // in pa_sample_spec_valid.
    if (spec.unChannels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&pulse))
        return std::nullopt;
    return pulse;
}

pa_simple* Open(const char* pchClientName, pa_stream_direction_t eDirection,
                const std::string& sDevice, const pa_sample_spec& spec,
                const pa_buffer_attr& attributes, int* pnError) {
    int nError = 0;
    pa_simple* pStream = pa_simple_new(nullptr, pchClientName, eDirection, sDevice.c_str(),
                                       eDirection == PA_STREAM_RECORD ? "capture" : "playback",
                                       &spec, nullptr, &attributes, &nError);
    // Success writes 0, so a value the caller had there before is not taken for an error.
    if (pnError)
        *pnError = pStream ? 0 : nError;
    return pStream;
}

/// A sample format that the server has no form for.
std::unique_ptr<CSoundStream> Refused(int* pnError) {
    if (pnError)
        *pnError = PA_ERR_NOTSUPPORTED;
    return nullptr;
}

} // namespace

std::unique_ptr<CSoundStream> CSoundStream::Record(const char* pchClientName,
                                                   const std::string& sSourceId,
                                                   const SoundSpec_t& spec, uint32_t unChunkFrames,
                                                   int* pnError) {
    const auto pulse = ToPulse(spec);
    if (!pulse)
        return Refused(pnError);
    pa_buffer_attr attributes;
    // UINT32_MAX leaves a size to the server. The three sizes on the next line matter only for
    // playback.
    attributes.maxlength = UINT32_MAX;
    attributes.tlength = attributes.prebuf = attributes.minreq = UINT32_MAX;
    // The size of the pieces in which the server delivers, in bytes: 480 frames of stereo
    // Signed16, at 4 bytes a frame, make 1920. Smaller chunks lower the delay but cost more
    // wakeups.
    attributes.fragsize = static_cast<uint32_t>(unChunkFrames * pa_frame_size(&*pulse));
    pa_simple* pStream =
        Open(pchClientName, PA_STREAM_RECORD, sSourceId, *pulse, attributes, pnError);
    // The constructor is private, out of reach of std::make_unique, hence the plain new.
    return pStream ? std::unique_ptr<CSoundStream>(new CSoundStream(pStream, spec)) : nullptr;
}

std::unique_ptr<CSoundStream> CSoundStream::Play(const char* pchClientName,
                                                 const std::string& sSinkId,
                                                 const SoundSpec_t& spec, uint32_t unBufferFrames,
                                                 int* pnError) {
    const auto pulse = ToPulse(spec);
    if (!pulse)
        return Refused(pnError);
    pa_buffer_attr attributes;
    attributes.maxlength = UINT32_MAX;
    // How much the server tries to keep queued, and so roughly the delay: 1024 frames of stereo
    // Float32, at 8 bytes a frame, make 8192 bytes.
    attributes.tlength = static_cast<uint32_t>(unBufferFrames * pa_frame_size(&*pulse));
    // What arrives is played at once. Without any prebuffering the stream would not stop when
    // it runs dry: its read position would run on ahead, and what a writer at the real rate
    // writes next would land behind it, never to be heard. One frame starts it again.
    attributes.prebuf = static_cast<uint32_t>(pa_frame_size(&*pulse));
    attributes.minreq = UINT32_MAX;
    attributes.fragsize = UINT32_MAX;
    pa_simple* pStream =
        Open(pchClientName, PA_STREAM_PLAYBACK, sSinkId, *pulse, attributes, pnError);
    return pStream ? std::unique_ptr<CSoundStream>(new CSoundStream(pStream, spec)) : nullptr;
}

CSoundStream::~CSoundStream() {
    // Does not drain the stream first, so samples still queued at the server may go unheard.
    pa_simple_free(m_pStream);
}

std::string CSoundStream::ErrorText(int nError) {
    return pa_strerror(nError);
}

bool CSoundStream::Read(std::span<std::byte> buffer) {
    // Returns only when the whole buffer is filled or the stream fails. The error code is written
    // on failure alone, so a later success does not reset it.
    return pa_simple_read(m_pStream, buffer.data(), buffer.size(), &m_nLastError) == 0;
}

bool CSoundStream::Write(std::span<const std::byte> samples) {
    // Waits while the server's buffer has no room, which holds the writer to the playing rate.
    // Success means the samples were handed over, not that they have been heard.
    return pa_simple_write(m_pStream, samples.data(), samples.size(), &m_nLastError) == 0;
}

} // namespace os
