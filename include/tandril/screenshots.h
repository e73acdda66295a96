#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

/// Further values are types that an application takes itself, after `HookScreenshot`.
enum EVRScreenshotType : uint32_t {
    VRScreenshotType_None = 0,
    VRScreenshotType_Mono = 1,
    VRScreenshotType_Stereo = 2,
};

enum EVRScreenshotFile : uint32_t {
    VRScreenshotFile_Preview = 0,
    VRScreenshotFile_VR = 1,
};

enum EVRScreenshotError : int32_t {
    VRScreenshotError_None = 0,
    VRScreenshotError_RequestFailed = 1,
    VRScreenshotError_NotFound = 101,
    VRScreenshotError_BufferTooSmall = 102,
    VRScreenshotError_AlreadyInProgress = 108,
};

/// Pictures of the scene, each a flat preview and a file for viewing in the headset.
class IVRScreenshots {
public:
    virtual EVRScreenshotError RequestScreenshot(ScreenshotHandle_t* punScreenshot,
                                                 EVRScreenshotType eType,
                                                 const char* pchPreviewPath,
                                                 const char* pchVRPath) = 0;
    /// Requests of these types then reach this application as `VREvent_RequestScreenshot`.
    virtual EVRScreenshotError HookScreenshot(const EVRScreenshotType* peTypes, int32_t nCount) = 0;
    virtual EVRScreenshotType GetScreenshotPropertyType(ScreenshotHandle_t unScreenshot,
                                                        EVRScreenshotError* peError) = 0;
    virtual uint32_t GetScreenshotPropertyFilename(ScreenshotHandle_t unScreenshot,
                                                   EVRScreenshotFile eFile, char* pchBuffer,
                                                   uint32_t unBufferSize,
                                                   EVRScreenshotError* peError) = 0;
    /// From 0 to 1.
    virtual EVRScreenshotError UpdateScreenshotProgress(ScreenshotHandle_t unScreenshot,
                                                        float flProgress) = 0;
    virtual EVRScreenshotError TakeStereoScreenshot(ScreenshotHandle_t* punScreenshot,
                                                    const char* pchPreviewPath,
                                                    const char* pchVRPath) = 0;
    /// Hands in the files of a screenshot that the application took.
    virtual EVRScreenshotError SubmitScreenshot(ScreenshotHandle_t unScreenshot,
                                                EVRScreenshotType eType, const char* pchPreviewPath,
                                                const char* pchVRPath) = 0;

protected:
    ~IVRScreenshots() = default;
};

inline constexpr char IVRScreenshots_Version[] = "IVRScreenshots_001";

} // namespace vr
