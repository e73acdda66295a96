#pragma once

#include "tandril/screenshots.h"
#include "vrcommon/images/image.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct ScreenshotRecord_t {
    vr::EVRScreenshotType eType = vr::VRScreenshotType_None;
    std::string sPreviewFile;
    std::string sVRFile;
};

/// The screenshots that clients ask for, one at a time. The render thread captures one and the main
/// thread saves it, unless an application has hooked its type and hands in files of its own.
class CScreenshots {
public:
    // For the connections' threads.

    /// Nothing while another is in progress. A type that nobody can take is taken as stereo.
    std::optional<vr::ScreenshotHandle_t> Request(uint32_t unRequester, ScreenshotRecord_t record,
                                                  uint32_t unSceneFocusProcessId);
    std::optional<vr::ScreenshotHandle_t> TakeStereo(uint32_t unRequester, std::string sPreviewFile,
                                                     std::string sVRFile);

    /// Replaces the hooks of whoever had any.
    void Hook(uint32_t unProcessId, std::vector<uint32_t> types);

    /// An unknown handle gets a new record; a known one keeps its type.
    void Submit(vr::ScreenshotHandle_t unHandle, ScreenshotRecord_t record);
    std::optional<ScreenshotRecord_t> Find(vr::ScreenshotHandle_t unHandle) const;
    void OnProcessDisconnected(uint32_t unProcessId);

    // For the render thread.

    /// Mono or stereo while the next frame is to be captured, else none. Takes no lock.
    vr::EVRScreenshotType GetTypeToCapture() const { return m_eTypeToCapture; }

    /// The left eye's RGBA picture and, for stereo, the right one's; none when the capture failed.
    void FinishCapture(std::vector<Image_t> images);

    /// For the main thread: writes the files of a finished capture and tells who asked for it.
    void SaveScreenshot();

private:
    enum class EState { Idle, Capturing, AwaitingApplication, Captured, Saving };

    vr::ScreenshotHandle_t Begin(uint32_t unRequester, ScreenshotRecord_t record, EState eState);

    mutable std::mutex m_mutex;
    std::map<vr::ScreenshotHandle_t, ScreenshotRecord_t> m_records;
    vr::ScreenshotHandle_t m_unLastHandle = 0;
    std::vector<uint32_t> m_hookedTypes;
    uint32_t m_unHookingProcessId = 0;

    // Of the one in progress.
    EState m_eState = EState::Idle;
    vr::ScreenshotHandle_t m_unHandle = 0;
    uint32_t m_unRequester = 0;
    uint32_t m_unAwaitedProcessId = 0;
    std::vector<Image_t> m_images;
    std::atomic<vr::EVRScreenshotType> m_eTypeToCapture = vr::VRScreenshotType_None;
};

/// Where texture dumps go: the user's data folder, never the runtime folder. Made when missing;
/// empty on failure.
std::string GetScreenshotsFolder();
/// A path in it named by the local time, for the files of one dump; empty without the folder.
std::string MakeScreenshotDumpPath();
/// Shows the folder on the desktop, unless it can neither be found nor made.
void OpenScreenshotsFolder();
