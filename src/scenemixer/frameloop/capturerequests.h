#pragma once

#include "scenemixer/context/mixercontext.h"

class CComposition;

/// Takes the pictures that are asked for of the frame just presented: screenshots, texture dumps
/// and raw captures.
class CCaptureRequests {
public:
    explicit CCaptureRequests(CMixerContext& context) : m_context(context) {}

    /// For any thread.
    void StartRawCapture(int32_t nFrames) { m_nRawFramesLeft = nFrames; }

    /// On the render thread.
    void OnPresented(CComposition& composition);

private:
    void DumpTextures(CComposition& composition);
    void ContinueRawCapture(CComposition& composition);
    void CaptureScreenshot(CComposition& composition, vr::EVRScreenshotType eType);

    CMixerContext& m_context;
    std::atomic<int32_t> m_nRawFramesLeft = 0;
    std::string m_sRawCapturePath;
};
