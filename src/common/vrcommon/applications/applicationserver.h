#pragma once

#include "generated_proto/vr_application_messages.pb.h"
#include "vrcore/ipc/exchanges.h"

#include <algorithm>
#include <optional>

/// The manifest path of the server's own entries, such as those it makes for connected processes.
inline constexpr char k_pchBuiltInManifestPath[] = "builtin";

/// The requests whose answer does not depend on who asks.
#define VR_APPLICATION_REQUESTS(X)                                                                 \
    X(GetApplicationInfo)                                                                          \
    X(AddApplicationManifest)                                                                      \
    X(RemoveApplicationManifest)                                                                   \
    X(LaunchApplication)                                                                           \
    X(SetApplicationOptions)                                                                       \
    X(SetApplicationProcessId)                                                                     \
    X(PerformApplicationPrelaunchCheck)                                                            \
    X(CancelApplicationLaunch)                                                                     \
    X(LaunchTemplateApplication)                                                                   \
    X(LaunchApplicationForMimeType)                                                                \
    X(SetDefaultApplicationForMimeType)                                                            \
    X(GetApplicationLaunchArguments)

#define VR_APPLICATION_REQUEST_SIGNATURE(Name)                                                     \
    std::optional<ResponseOf<VRMsg_##Name>> Name(const RequestOf<VRMsg_##Name>& request)

/// The application manager's requests: the manager itself in the server, the pipe in a client.
/// No response means that the server could not be reached.
class IApplicationServer {
public:
#define X(Name) virtual VR_APPLICATION_REQUEST_SIGNATURE(Name) = 0;
    VR_APPLICATION_REQUESTS(X)
    X(LaunchInternalProcess)
#undef X

protected:
    ~IApplicationServer() = default;
};

using MimeTypes_t = google::protobuf::RepeatedPtrField<CVRMsg_MimeType>;

inline bool HasMimeType(const MimeTypes_t& types, std::string_view svType) {
    return std::any_of(types.begin(), types.end(),
                       [&](const CVRMsg_MimeType& type) { return type.mime_type() == svType; });
}
