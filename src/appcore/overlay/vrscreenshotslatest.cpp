/*
 * Turns each screenshot call into one request to the compositor and waits for its reply. The
 * arguments are logged and copied into a message, and the reply's error field becomes the return
 * value or goes to the caller's error pointer. Calls that carry a preview path and a VR path share
 * one helper for filling them in. Nothing about a screenshot is remembered here: the handle from a
 * reply is the caller's to pass to later calls.
 */
#include "appcore/overlay/vrscreenshotslatest.h"

#include "appcore/system/systemcontext.h"
#include "generated_proto/vr_compositor_messages.pb.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

namespace vr {
namespace {

// The longest wait for one reply, so a call may block its thread for about a second.
constexpr uint32_t k_unTimeoutMs = 1000;

// No reply at all becomes RequestFailed; otherwise the compositor's own code is passed on
// unchanged, with 0 converting to false where callers test it in an if.
template <class Response>
EVRScreenshotError GetError(const std::optional<Response>& response) {
    return response ? static_cast<EVRScreenshotError>(response->error())
                    : VRScreenshotError_RequestFailed;
}

// Takes the request by value, so the paths go into a copy and a caller with nothing else to say
// can pass {}. A null path is sent as an empty string, since a protobuf string field cannot be set
// from a null pointer.
template <VRMsgType eType>
std::optional<ResponseOf<eType>> SendWithFiles(CIPCPipe& pipe, RequestOf<eType> request,
                                               const char* pchPreviewPath, const char* pchVRPath) {
    request.set_filename(EmptyIfNull(pchPreviewPath));
    request.set_vr_filename(EmptyIfNull(pchVRPath));
    return SendRequest<eType>(pipe, request, k_unTimeoutMs);
}

} // namespace

EVRScreenshotError CVRScreenshotsLatest::RequestScreenshot(ScreenshotHandle_t* punScreenshot,
                                                           EVRScreenshotType eType,
                                                           const char* pchPreviewPath,
                                                           const char* pchVRPath) {
    LogInfo("Screenshot: Screenshot requested, type=%d, filename=\"%s\" vrfilename=\"%s\"\n", eType,
            EmptyIfNull(pchPreviewPath), EmptyIfNull(pchVRPath));
    CVRMsg_CompositorRequestScreenshot request;
    request.set_type(eType);
    const auto response = SendWithFiles<VRMsg_CompositorRequestScreenshot>(
        m_compositor, request, pchPreviewPath, pchVRPath);
    // The handle is stored for any reply, even one that carries an error, so the return value
    // decides whether it can be used. Without a reply the caller's variable keeps its old value.
    if (response)
        StoreIfWanted(punScreenshot, response->handle());
    return GetError(response);
}

EVRScreenshotError CVRScreenshotsLatest::HookScreenshot(const EVRScreenshotType* peTypes,
                                                        int32_t nCount) {
    CVRMsg_CompositorHookScreenshot request;
    std::string sTypes;
    // A null list or a count of 0 or less skips the loop, and the request then goes out with no
    // types in it.
    for (int32_t nType = 0; peTypes && nType < nCount; ++nType) {
        request.add_types(peTypes[nType]);
        sTypes += FormatString(" %d", peTypes[nType]);
    }
    LogInfo("Screenshot: Hook Screenshot called with types:%s\n", sTypes.c_str());
    return GetError(
        SendRequest<VRMsg_CompositorHookScreenshot>(m_compositor, request, k_unTimeoutMs));
}

EVRScreenshotType CVRScreenshotsLatest::GetScreenshotPropertyType(ScreenshotHandle_t unScreenshot,
                                                                  EVRScreenshotError* peError) {
    CVRMsg_CompositorGetScreenshotPropertyType request;
    request.set_handle(unScreenshot);
    const auto response = SendRequest<VRMsg_CompositorGetScreenshotPropertyType>(
        m_compositor, request, k_unTimeoutMs);
    StoreIfWanted(peError, GetError(response));
    // The type is taken from any reply, so peError tells whether it counts. Without a reply the
    // result is None together with RequestFailed.
    const auto eType =
        response ? static_cast<EVRScreenshotType>(response->type()) : VRScreenshotType_None;
    LogInfo("Screenshot: GetScreenshotPropertyType requested handle=%u returning type=%d\n",
            unScreenshot, eType);
    return eType;
}

// Returns the size the name needs with its terminator, or 0 when the request failed. A caller can
// therefore ask first with no buffer, allocate the returned size and ask again; the first answer
// comes with BufferTooSmall.
uint32_t CVRScreenshotsLatest::GetScreenshotPropertyFilename(ScreenshotHandle_t unScreenshot,
                                                             EVRScreenshotFile eFile,
                                                             char* pchBuffer, uint32_t unBufferSize,
                                                             EVRScreenshotError* peError) {
    CVRMsg_CompositorGetScreenshotPropertyFilename request;
    request.set_handle(unScreenshot);
    request.set_filename_type(eFile);
    const auto response = SendRequest<VRMsg_CompositorGetScreenshotPropertyFilename>(
        m_compositor, request, k_unTimeoutMs);
    if (const EVRScreenshotError eError = GetError(response)) {
        LogInfo("Screenshot: GetScreenshotDetails requested handle %u error returning %d\n",
                unScreenshot, eError);
        StoreIfWanted(peError, eError);
        return 0;
    }
    const std::string& sName = response->filename();
    LogInfo("Screenshot: GetScreenshotPropertyFilename requested handle=%u filenameType=%d "
            "returning filename=\"%s\"\n",
            unScreenshot, eFile, sName.c_str());
    // Strictly less, to leave room for the terminator. A name of 5 characters does not fit into 5
    // bytes, which gives BufferTooSmall and a result of 6; with 6 bytes it is copied. A name that
    // does not fit is not copied in part.
    const bool bFits = pchBuffer && sName.size() < unBufferSize;
    if (bFits)
        CopyStringToBuffer(sName, pchBuffer, unBufferSize);
    StoreIfWanted(peError, bFits ? VRScreenshotError_None : VRScreenshotError_BufferTooSmall);
    return sName.size() + 1;
}

EVRScreenshotError CVRScreenshotsLatest::UpdateScreenshotProgress(ScreenshotHandle_t,
                                                                  float flProgress) {
    constexpr double k_flSecondsBetweenLines = 2;

    // Limits the log and not the requests: a line written at 10.0 s holds back further ones until
    // the clock is past 12.0 s, while each call still sends its progress below.
    if (const double flNow = TicksToSeconds(GetTicks()); flNow > m_flNextProgressLine) {
        m_flNextProgressLine = flNow + k_flSecondsBetweenLines;
        LogInfo("Screenshot: UpdateScreenshotProgress progress=%4.2f\n", flProgress);
    }
    CVRMsg_CompositorUpdateScreenshotProgress request;
    request.set_progress(flProgress);
    return GetError(SendRequest<VRMsg_CompositorUpdateScreenshotProgress>(m_compositor, request,
                                                                          k_unTimeoutMs));
}

EVRScreenshotError CVRScreenshotsLatest::TakeStereoScreenshot(ScreenshotHandle_t* punScreenshot,
                                                              const char* pchPreviewPath,
                                                              const char* pchVRPath) {
    LogInfo("Screenshot: TakeStereoScreenshot requested, filename=\"%s\" vrfilename=\"%s\"\n",
            EmptyIfNull(pchPreviewPath), EmptyIfNull(pchVRPath));
    // The two paths are all this request holds, so it starts out empty. As in RequestScreenshot, a
    // handle is stored for any reply.
    const auto response = SendWithFiles<VRMsg_CompositorTakeStereoScreenshot>(
        m_compositor, {}, pchPreviewPath, pchVRPath);
    if (response)
        StoreIfWanted(punScreenshot, response->handle());
    return GetError(response);
}

EVRScreenshotError CVRScreenshotsLatest::SubmitScreenshot(ScreenshotHandle_t unScreenshot,
                                                          EVRScreenshotType eType,
                                                          const char* pchPreviewPath,
                                                          const char* pchVRPath) {
    LogInfo(
        "Screenshot: Screenshot submitted: handle=%u, type=%d, filename=\"%s\" vrfilename=\"%s\"\n",
        unScreenshot, eType, EmptyIfNull(pchPreviewPath), EmptyIfNull(pchVRPath));
    CVRMsg_CompositorSubmitScreenshot request;
    request.set_handle(unScreenshot);
    request.set_type(eType);
    return GetError(SendWithFiles<VRMsg_CompositorSubmitScreenshot>(m_compositor, request,
                                                                    pchPreviewPath, pchVRPath));
}

} // namespace vr
