/*
 * Declares a client of the compositor's screenshot service that keeps no screenshot data, just the
 * pipe and a time that thins out the progress log.
 */
#pragma once

#include "tandril/screenshots.h"

#include <atomic>

class CIPCPipe;

namespace vr {

/// Asks the compositor, which takes and stores the screenshots. For any thread.
class CVRScreenshotsLatest final : public IVRScreenshots {
public:
    // The pipe is kept by reference and not owned, so it must outlive this object.
    explicit CVRScreenshotsLatest(CIPCPipe& compositor) : m_compositor(compositor) {}

    EVRScreenshotError RequestScreenshot(ScreenshotHandle_t* punScreenshot, EVRScreenshotType eType,
                                         const char* pchPreviewPath,
                                         const char* pchVRPath) override;
    EVRScreenshotError HookScreenshot(const EVRScreenshotType* peTypes, int32_t nCount) override;
    EVRScreenshotType GetScreenshotPropertyType(ScreenshotHandle_t unScreenshot,
                                                EVRScreenshotError* peError) override;
    // The result counts the terminator and is 0 on a failed request; a null buffer is allowed and
    // serves to ask for the size.
    uint32_t GetScreenshotPropertyFilename(ScreenshotHandle_t unScreenshot, EVRScreenshotFile eFile,
                                           char* pchBuffer, uint32_t unBufferSize,
                                           EVRScreenshotError* peError) override;
    EVRScreenshotError UpdateScreenshotProgress(ScreenshotHandle_t unScreenshot,
                                                float flProgress) override;
    EVRScreenshotError TakeStereoScreenshot(ScreenshotHandle_t* punScreenshot,
                                            const char* pchPreviewPath,
                                            const char* pchVRPath) override;
    EVRScreenshotError SubmitScreenshot(ScreenshotHandle_t unScreenshot, EVRScreenshotType eType,
                                        const char* pchPreviewPath, const char* pchVRPath) override;

private:
    CIPCPipe& m_compositor;
    // Time in seconds up to which no further progress line is logged. Atomic because concurrent
    // calls read and write it without a lock; 0 lets the first call write its line.
    std::atomic<double> m_flNextProgressLine = 0;
};

} // namespace vr
