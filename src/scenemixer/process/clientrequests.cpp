#include "scenemixer/process/clientrequests.h"

#include "generated_proto/vr_camera_messages.pb.h"
#include "generated_proto/vr_compositor_messages.pb.h"
#include "scenemixer/frameloop/hmddistort.h"
#include "scenemixer/frameloop/renderthread.h"
#include "scenemixer/process/clientcontext.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/ipc/connectionthread.h"

using namespace vr;

namespace {

using Client = CSceneMixerClientContext;

bool IsAdmitted(const Client& client, VRMsgType eType) {
    if (!client.bConnected) {
        LogInfo("%s sent %s without being connected\n", client.GetName().c_str(),
                VRMsgTypeToString(eType));
    }
    return client.bConnected;
}

/// The action takes nothing.
template <VRMsgType eType, class Action>
void OnNotice(CConnectionThread& connection, Action action) {
    connection.RegisterHandler<eType, Client>([action](Client& client, const RequestOf<eType>&) {
        return IsAdmitted(client, eType) && (action(), true);
    });
}

/// The answer takes (client, request, response).
template <VRMsgType eType, class Answer>
void OnRequest(CConnectionThread& connection, Answer answer) {
    connection.RegisterHandler<eType, Client>(
        [answer](Client& client, const RequestOf<eType>& request, ResponseOf<eType>& response) {
            return IsAdmitted(client, eType) && (answer(client, request, response), true);
        });
}

void RegisterNotices(CConnectionThread& connection, const MixerParts_t& parts) {
    OnNotice<VRMsg_CompositorClearFrameBuffer>(connection,
                                               [parts] { parts.renderThread.RequestClearScene(); });
    OnNotice<VRMsg_CompositorBringToFront>(connection, [parts] {
        LogInfo("CSceneMixer::OnMsg_BringToFront");
        parts.context.bInBackground = false;
        parts.distort.BringToFront();
    });
    OnNotice<VRMsg_CompositorGoToBack>(connection, [parts] {
        LogInfo("CSceneMixer::OnMsg_GoToBack");
        parts.context.bInBackground = true;
        parts.distort.GoToBack();
    });
    OnNotice<VRMsg_CompositorQuit>(connection, [parts] { parts.context.RequestQuit(); });
    OnNotice<VRMsg_CompositorDumpImages>(connection,
                                         [parts] { parts.context.controls.dumpImages.Raise(); });
    OnNotice<VRMsg_CompositorDumpImagesAll>(
        connection, [parts] { parts.context.controls.dumpAllImages.Raise(); });
}

template <class Response>
void AnswerWithHandle(Response& response, std::optional<ScreenshotHandle_t> unHandle) {
    response.set_error(unHandle ? VRScreenshotError_None : VRScreenshotError_AlreadyInProgress);
    if (unHandle)
        response.set_handle(*unHandle);
}

template <class Request>
ScreenshotRecord_t RecordOf(const Request& request) {
    return {EVRScreenshotType(request.type()), request.filename(), request.vr_filename()};
}

void RegisterScreenshotTaking(CConnectionThread& connection, CMixerContext& context) {
    OnRequest<VRMsg_CompositorRequestScreenshot>(
        connection, [&](Client& client, const auto& request, auto& response) {
            const uint32_t unFocus = context.compositorState.Lock()->unSceneFocusProcessId;
            AnswerWithHandle(response, context.screenshots.Request(client.unProcessId,
                                                                   RecordOf(request), unFocus));
        });
    OnRequest<VRMsg_CompositorTakeStereoScreenshot>(
        connection, [&](Client& client, const auto& request, auto& response) {
            AnswerWithHandle(response,
                             context.screenshots.TakeStereo(client.unProcessId, request.filename(),
                                                            request.vr_filename()));
        });
    OnRequest<VRMsg_CompositorHookScreenshot>(
        connection, [&](Client& client, const auto& request, auto& response) {
            context.screenshots.Hook(client.unProcessId,
                                     {request.types().begin(), request.types().end()});
            response.set_error(VRScreenshotError_None);
        });
    OnRequest<VRMsg_CompositorSubmitScreenshot>(
        connection, [&](Client&, const auto& request, auto& response) {
            context.screenshots.Submit(request.handle(), RecordOf(request));
            response.set_error(VRScreenshotError_None);
        });
    OnRequest<VRMsg_CompositorUpdateScreenshotProgress>(connection, [](Client&, const auto& request,
                                                                       auto& response) {
        PostGlobalEvent(VREvent_ScreenshotProgressToDashboard, {.flProgress = request.progress()});
        response.set_error(VRScreenshotError_None);
    });
}

void RegisterScreenshotQueries(CConnectionThread& connection, const CScreenshots& screenshots) {
    const auto Find = [&](const auto& request, auto& response) {
        std::optional<ScreenshotRecord_t> record = screenshots.Find(request.handle());
        response.set_error(record ? VRScreenshotError_None : VRScreenshotError_NotFound);
        return record;
    };
    OnRequest<VRMsg_CompositorGetScreenshotPropertyType>(
        connection, [Find](Client&, const auto& request, auto& response) {
            if (const auto record = Find(request, response))
                response.set_type(record->eType);
        });
    OnRequest<VRMsg_CompositorGetScreenshotPropertyFilename>(
        connection, [Find](Client&, const auto& request, auto& response) {
            if (const auto record = Find(request, response)) {
                const bool bPreview = request.filename_type() == VRScreenshotFile_Preview;
                response.set_filename(bPreview ? record->sPreviewFile : record->sVRFile);
            }
        });
}

void RegisterSharedResources(CConnectionThread& connection) {
    OnRequest<VRMsg_CompositorNewSharedImage>(
        connection, [](Client& client, const auto& request, auto& response) {
            SharedTextureHandle_t ulHandle = 0;
            client.resources.NewSharedImage(request.format(), request.width(), request.height(),
                                            request.renderable(), request.mappable(),
                                            request.compute_access(), request.mip_levels(),
                                            request.array_layers(), request.extra_create_flags(),
                                            request.extra_usage_flags(), &ulHandle);
            response.set_shared_handle(ulHandle);
        });
    OnRequest<VRMsg_CompositorNewSharedBuffer>(
        connection, [](Client& client, const auto& request, auto& response) {
            SharedTextureHandle_t ulHandle = 0;
            client.resources.NewSharedBuffer(request.size(), request.usage(), &ulHandle);
            response.set_shared_handle(ulHandle);
        });
    OnRequest<VRMsg_CompositorNewSharedSemaphore>(
        connection, [](Client& client, const auto& request, auto& response) {
            SharedTextureHandle_t ulHandle = 0;
            client.resources.NewSharedSemaphore(request.counting(), &ulHandle);
            response.set_shared_handle(ulHandle);
        });
    OnRequest<VRMsg_CompositorRefSharedResource>(
        connection, [](Client& client, const auto& request, auto& response) {
            uint64_t ulIpcHandle = 0;
            uint64_t* pulWanted = request.want_ipc_handle() ? &ulIpcHandle : nullptr;
            if (client.resources.RefSharedResource(request.shared_handle(), pulWanted) && pulWanted)
                response.set_ipc_handle(ulIpcHandle);
        });
    OnRequest<VRMsg_CompositorUnrefSharedResource>(
        connection, [](Client& client, const auto& request, auto&) {
            client.resources.UnrefSharedResource(request.shared_handle());
        });
}

/// A client's handle for the camera's stream is its connection's.
void RegisterCameraStream(CConnectionThread& connection, CMixerContext& context) {
    OnRequest<VRMsg_TrackedCamera_AcquireVideoStreamingService>(
        connection, [&](Client& client, const auto&, auto& response) {
            const uint64_t ulUser = client.ulCameraStreamUser;
            const bool bAcquired =
                context.pCameraStream && context.pCameraStream->AcquireCameraStream(ulUser);
            response.set_handle(bAcquired ? ulUser : 0);
        });
    OnRequest<VRMsg_TrackedCamera_ReleaseVideoStreamingService>(connection, [&](Client& client,
                                                                                const auto&,
                                                                                auto& response) {
        response.set_success(context.pCameraStream &&
                             context.pCameraStream->ReleaseCameraStream(client.ulCameraStreamUser));
    });
}

void RegisterDmaBufRefusals(CConnectionThread& connection) {
    OnRequest<VRMsg_CompositorGetDmabufFormats>(connection, [](Client&, const auto&, auto&) {
        LogWithLevel(LogLevel_Error,
                     "OnMsg_CompositorGetDmabufFormats: Failed to get DMA-BUF formats.\n");
    });
    OnRequest<VRMsg_CompositorGetDmabufModifiers>(connection, [](Client&, const auto&, auto&) {
        LogWithLevel(LogLevel_Error,
                     "OnMsg_CompositorGetDmabufModifiers: Failed to get DMA-BUF modifiers.\n");
    });
    connection.RegisterHandler<VRMsg_CompositorImportDmaBuf>(
        [](IConnectionContext&, const auto&, auto&) { return false; });
}

} // namespace

void RegisterClientRequests(CConnectionThread& connection, const MixerParts_t& parts) {
    RegisterNotices(connection, parts);
    RegisterScreenshotTaking(connection, parts.context);
    RegisterScreenshotQueries(connection, parts.context.screenshots);
    RegisterCameraStream(connection, parts.context);
    RegisterSharedResources(connection);
    RegisterDmaBufRefusals(connection);
}
