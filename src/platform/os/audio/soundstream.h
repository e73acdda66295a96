#pragma once

#include "os/audio/soundserver.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>

struct pa_simple;

namespace os {

/// One stream to or from the user's sound server: recording an endpoint (a playback
/// endpoint's monitor records what it plays), or playing into a playback endpoint. Blocking;
/// one thread at a time.
class CSoundStream {
public:
    /// Null when the server or the endpoint is not there, or refuses the sample format; then
    /// *pnError, when given, holds the server's error code (ErrorText says it for people).
    static std::unique_ptr<CSoundStream> Record(const char* pchClientName,
                                                const std::string& sSourceId,
                                                const SoundSpec_t& spec, uint32_t unChunkFrames,
                                                int* pnError = nullptr);
    static std::unique_ptr<CSoundStream> Play(const char* pchClientName, const std::string& sSinkId,
                                              const SoundSpec_t& spec, uint32_t unBufferFrames,
                                              int* pnError = nullptr);
    static std::string ErrorText(int nError);
    ~CSoundStream();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    const SoundSpec_t& Spec() const { return m_spec; }
    size_t FrameBytes() const { return m_spec.unChannels * m_spec.BitsPerSample() / 8; }

    /// Fills the buffer, waiting for the server; false once the stream has failed.
    bool Read(std::span<std::byte> buffer);
    bool Write(std::span<const std::byte> samples);
    /// The server's error code of the last Read or Write that failed; 0 before any.
    int LastError() const { return m_nLastError; }

private:
    CSoundStream(pa_simple* pStream, const SoundSpec_t& spec) : m_pStream(pStream), m_spec(spec) {}

    pa_simple* m_pStream;
    SoundSpec_t m_spec;
    int m_nLastError = 0;
};

} // namespace os
