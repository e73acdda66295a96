/*
 * Takes one screenshot at a time through a state machine guarded by m_mutex. Request and
 * TakeStereo leave Idle only from Idle; the usual path is Capturing, then Captured in
 * FinishCapture, Saving in SaveScreenshot and Idle again. A hooked type goes to
 * AwaitingApplication instead, which Submit or the disconnection of the awaited process ends.
 * Records stay in the map by handle afterwards, so Find still answers for finished screenshots.
 * The free functions at the end choose the folder and name of texture dumps.
 */
#include "scenemixer/context/screenshots.h"

#include "os/folders.h"
#include "vrcommon/images/png.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <future>
#include <utility>

using namespace vr;

namespace {

void PostScreenshotEvent(EVREventType eEvent, ScreenshotHandle_t unHandle, EVRScreenshotType eType,
                         uint32_t unProcessId) {
    PostGlobalEvent(eEvent, {.screenshot = {unHandle, eType}}, unProcessId);
}

bool WriteImage(const std::string& sFile, const Image_t& image) {
    if (WritePngFile(sFile, static_cast<int>(image.unWidth), static_cast<int>(image.unHeight),
                     Image_t::k_unPixelSize, image.pixels.data()))
        return true;
    LogWithLevel(LogLevel_Error, "Screenshot: Unable to write \"%s\"\n", sFile.c_str());
    return false;
}

// Builds the picture row by row, the left eye's row and then the right's. Rows below the shorter
// picture are dropped: 100x80 and 100x90 give 200x80. Offset(0, y + 1) serves as the end of row y.
Image_t JoinSideBySide(const Image_t& left, const Image_t& right) {
    Image_t both{left.unWidth + right.unWidth, std::min(left.unHeight, right.unHeight)};
    both.pixels.reserve(both.Offset(0, both.unHeight));
    for (uint32_t y = 0; y < both.unHeight; ++y) {
        for (const Image_t* pEye : {&left, &right}) {
            both.pixels.insert(both.pixels.end(), pEye->pixels.data() + pEye->Offset(0, y),
                               pEye->pixels.data() + pEye->Offset(0, y + 1));
        }
    }
    return both;
}

// The caller has checked that there is an image. The record is changed even if the write then
// fails: it gets the final file name and loses its VR file, since mono writes only one.
bool SaveMono(ScreenshotRecord_t& record, const std::vector<Image_t>& images) {
    LogInfo("Screenshot: Saving Mono2D to \"%s\"\n", record.sPreviewFile.c_str());
    record.sPreviewFile += ".png";
    record.sVRFile.clear();
    return WriteImage(record.sPreviewFile, images[0]);
}

bool SaveStereo(ScreenshotRecord_t& record, const std::vector<Image_t>& images) {
    if (images.size() < 2) {
        LogInfo("Screenshot: Tried saving Stereo2D to \"%s\" but no textures\n",
                record.sVRFile.c_str());
        return false;
    }
    LogInfo("Screenshot: Saving Stereo2D to \"%s\"\n", record.sVRFile.c_str());
    record.sPreviewFile += ".png";
    record.sVRFile += ".png";

    // The preview is written on a second thread while this one joins and writes the stereo
    // picture. Both names are final before it starts, because it reads the record by reference.
    auto preview =
        std::async(std::launch::async, [&] { return WriteImage(record.sPreviewFile, images[0]); });
    const bool bWroteBoth = WriteImage(record.sVRFile, JoinSideBySide(images[0], images[1]));
    // get() comes first so that the preview's result is collected even when the other write
    // failed.
    return preview.get() && bWroteBoth;
}

/// Gives the record the names of the files.
bool SaveImages(ScreenshotRecord_t& record, const std::vector<Image_t>& images) {
    const CThreadWatchdogSuspension unwatched;
    if (record.eType == VRScreenshotType_Stereo)
        return SaveStereo(record, images);
    if (!images.empty())
        return SaveMono(record, images);
    LogInfo("Screenshot: Tried saving Mono2D to \"%s\" but no textures\n",
            record.sPreviewFile.c_str());
    return false;
}

} // namespace

std::optional<ScreenshotHandle_t> CScreenshots::Request(uint32_t unRequester,
                                                        ScreenshotRecord_t record,
                                                        uint32_t unSceneFocusProcessId) {
    const std::scoped_lock lock(m_mutex);
    if (m_eState != EState::Idle) {
        LogInfo("Screenshot: Screenshot requested, but one is already in progress\n");
        return std::nullopt;
    }
    const EVRScreenshotType eType = record.eType;
    LogInfo("Screenshot: Received screenshot request, type=%d, dest filename=\"%s\"\n", eType,
            record.sPreviewFile.c_str());

    // The hooks are matched against the type as requested, before the fallback. With only stereo
    // hooked, a request for a type other than mono or stereo is captured here as stereo and the
    // application is not asked.
    if (std::ranges::find(m_hookedTypes, eType) == m_hookedTypes.end()) {
        if (eType != VRScreenshotType_Mono)
            record.eType = VRScreenshotType_Stereo;
        return Begin(unRequester, std::move(record), EState::Capturing);
    }
    // Copied because another process may call Hook while this one is awaited; the disconnection
    // that frees the state must be that of the process that had the hook at the time of the
    // request.
    m_unAwaitedProcessId = m_unHookingProcessId;
    Begin(unRequester, std::move(record), EState::AwaitingApplication);
    // Posted after Begin, which assigns the handle that the event carries, and with the lock still
    // held, so an answer through Submit finds the record in place.
    PostScreenshotEvent(VREvent_RequestScreenshot, m_unHandle, eType, unSceneFocusProcessId);
    return m_unHandle;
}

std::optional<ScreenshotHandle_t>
CScreenshots::TakeStereo(uint32_t unRequester, std::string sPreviewFile, std::string sVRFile) {
    const std::scoped_lock lock(m_mutex);
    if (m_eState != EState::Idle) {
        LogInfo("Screenshot: Stereo screenshot requested, but one is already in progress\n");
        return std::nullopt;
    }
    LogInfo("Screenshot: Take stereo screenshot request dest filename=\"%s\"\n",
            sPreviewFile.c_str());
    return Begin(unRequester,
                 {VRScreenshotType_Stereo, std::move(sPreviewFile), std::move(sVRFile)},
                 EState::Capturing);
}

// The caller holds the lock and has found the state Idle. The handle is incremented before use, so
// the first one is 1.
ScreenshotHandle_t CScreenshots::Begin(uint32_t unRequester, ScreenshotRecord_t record,
                                       EState eState) {
    m_eState = eState;
    m_unRequester = unRequester;
    m_unHandle = ++m_unLastHandle;
    // Left at none for a hooked type, so the render thread does not capture what the application
    // is to supply.
    if (eState == EState::Capturing)
        m_eTypeToCapture = record.eType;
    m_records[m_unHandle] = std::move(record);
    return m_unHandle;
}

void CScreenshots::Hook(uint32_t unProcessId, std::vector<uint32_t> types) {
    LogInfo("Screenshot: HookScreenshot, %d types\n", static_cast<int>(types.size()));
    const std::scoped_lock lock(m_mutex);
    m_unHookingProcessId = unProcessId;
    m_hookedTypes = std::move(types);
}

void CScreenshots::Submit(ScreenshotHandle_t unHandle, ScreenshotRecord_t record) {
    const std::scoped_lock lock(m_mutex);
    // The stored type wins over the submitted one. An unknown handle is replaced by a fresh one,
    // which the event below makes known.
    if (const auto known = m_records.find(unHandle); known != m_records.end())
        record.eType = known->second.eType;
    else
        unHandle = ++m_unLastHandle;
    m_records[unHandle] = record;

    // Only a wait for an application ends here; a submission during a capture or a save leaves
    // that one running.
    if (m_eState == EState::AwaitingApplication)
        m_eState = EState::Idle;
    PostScreenshotEvent(VREvent_SubmitScreenshotToDashboard, unHandle, record.eType, 0);
}

std::optional<ScreenshotRecord_t> CScreenshots::Find(ScreenshotHandle_t unHandle) const {
    LogInfo("Screenshot: GetScreenshotType for handle=%u\n", unHandle);
    const std::scoped_lock lock(m_mutex);
    const auto known = m_records.find(unHandle);
    return known != m_records.end() ? std::optional(known->second) : std::nullopt;
}

void CScreenshots::OnProcessDisconnected(uint32_t unProcessId) {
    const std::scoped_lock lock(m_mutex);
    if (unProcessId == m_unHookingProcessId)
        m_hookedTypes.clear();
    // A capture that the render thread or the main thread has in hand goes on, even if its
    // requester is the one that left.
    if (unProcessId == m_unAwaitedProcessId && m_eState == EState::AwaitingApplication)
        m_eState = EState::Idle;
}

void CScreenshots::FinishCapture(std::vector<Image_t> images) {
    const std::scoped_lock lock(m_mutex);
    // Pictures that come when no capture is under way are dropped.
    if (m_eState != EState::Capturing)
        return;
    // Reset at once, or the render thread would capture the following frames too.
    m_eTypeToCapture = VRScreenshotType_None;
    m_images = std::move(images);
    // Reached with no images as well: the failure is then found and reported by SaveScreenshot,
    // which also returns the state to Idle.
    m_eState = EState::Captured;
}

void CScreenshots::SaveScreenshot() {
    std::unique_lock lock(m_mutex);
    if (m_eState != EState::Captured)
        return;
    VR_TRACE_SCOPE("CSceneMixer::SaveScreenshot", "%u", m_unHandle);
    m_eState = EState::Saving;
    ScreenshotRecord_t record = m_records[m_unHandle];
    const std::vector<Image_t> images = std::exchange(m_images, {});

    // The files are written without the lock, so other threads are not held up by it. The Saving
    // state meanwhile turns new requests away, which keeps m_unHandle and m_unRequester unchanged
    // until the lock is taken again.
    lock.unlock();
    const bool bSaved = SaveImages(record, images);
    if (bSaved)
        LogInfo("Screenshot: Saved to \"%s\"\n", record.sPreviewFile.c_str());
    lock.lock();

    // Stored before the event goes out, so a client that asks for the handle on hearing of it gets
    // the final file names.
    m_records[m_unHandle] = record;
    m_eState = EState::Idle;
    PostScreenshotEvent(bSaved ? VREvent_ScreenshotTaken : VREvent_ScreenshotFailed, m_unHandle,
                        record.eType, m_unRequester);
}

std::string GetScreenshotsFolder() {
    const std::string sData = os::GetDataFolder();
    // An empty data folder is passed on as it is; joining it would give a path that does not start
    // in the user's folder.
    const std::string sFolder = sData.empty() ? sData : JoinPath(sData, "lumetra/screenshots");
    return !sFolder.empty() && CreateDirectoryRecursive(sFolder) ? sFolder : std::string();
}

void OpenScreenshotsFolder() {
    if (const std::string sFolder = GetScreenshotsFolder(); !sFolder.empty())
        ShellOpen(sFolder);
}

std::string MakeScreenshotDumpPath() {
    const std::string sFolder = GetScreenshotsFolder();
    // The name has whole seconds, so two dumps within one second get the same path. A dump at
    // 15:04:05 ends in "PM_03_04_05" in an English locale.
    return sFolder.empty()
               ? sFolder
               : JoinPath(sFolder, FormatLocalTime("%Y-%m-%d-%p_%I_%M_%S", GetUnixTime()));
}
