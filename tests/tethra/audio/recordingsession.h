#pragma once

// A streaming session for the audio tests: its data link keeps or forwards what is sent.

#include "tethra/driver_tethra/audio/itrlaudiosession.h"
#include "tethra/driver_tethra/link/cvariabletransport.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace audiotest {

/// A session whose data link keeps what is sent.
class CRecordingSession : public ITRLAudioSession {
public:
    bool IsConnected() const override { return true; }
    bool HasDataLink() const override { return true; }
    void SendRecord(const TRLRecord_t& record) override {
        if (fnForward) {
            fnForward(record);
            return;
        }
        const std::lock_guard lock(mutex);
        sent.push_back(record);
    }
    std::vector<TRLRecord_t> Sent() {
        const std::lock_guard lock(mutex);
        return sent;
    }
    void AddSoundBytes(uint32_t unBytes) override { ulSoundBytes += unBytes; }
    void AddTransmitSamples(std::span<const int16_t>, size_t unFrames, uint32_t) override {
        ulTransmitFrames += unFrames;
    }
    void AddReceiveSamples(std::span<const int16_t>, size_t unFrames, uint32_t) override {
        ulReceiveFrames += unFrames;
    }
    CVariableTransport& Values() override { return values; }

    CVariableTransport values;
    std::vector<TRLRecord_t> sent;
    std::function<void(const TRLRecord_t&)> fnForward;
    std::mutex mutex;
    std::atomic<uint64_t> ulSoundBytes = 0;
    std::atomic<uint64_t> ulTransmitFrames = 0;
    std::atomic<uint64_t> ulReceiveFrames = 0;
};

/// The headset publishes its audio mode as the value table carries it.
inline void PublishHeadsetMode(CVariableTransport& pc, uint32_t unMode) {
    CVariableTransport headset;
    headset.SetVariable(VTE_AUDIO_MODE_CLIENT, &unMode, sizeof(unMode));
    std::vector<std::byte> payload(1024);
    payload.resize(headset.BuildPayload(payload.data(), payload.size()));
    pc.ProcessPayload(payload.data(), payload.size());
    std::vector<std::byte> reply(1024);
    pc.BuildPayload(reply.data(), reply.size()); // runs the listeners
}

} // namespace audiotest
