#pragma once

#include "scenemixer/context/mixercontext.h"

/// A camera that grants its stream from the given ask on, and counts the asks and the releases.
/// For one thread.
class CCountingCamera final : public ICameraStreamService {
public:
    explicit CCountingCamera(int nGrantedFromAsk) : m_nGrantedFromAsk(nGrantedFromAsk) {}

    bool AcquireCameraStream(uint64_t) override { return ++m_nAsks >= m_nGrantedFromAsk; }
    bool ReleaseCameraStream(uint64_t) override { return ++m_nReleases > 0; }
    vr::SharedTextureHandle_t GetCameraTexture(bool, vr::VRTextureBounds_t*) const override {
        return 0;
    }
    double GetCameraLastFrameTime() const override { return 0; }
    bool IsCameraReady(bool*) const override { return true; }

    int m_nAsks = 0;
    int m_nReleases = 0;

private:
    int m_nGrantedFromAsk;
};
