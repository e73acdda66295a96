#include "trackhub/core/trackhub.h"

#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_path_messages.pb.h"
#include "trackhub/core/devices/devicerequests.h"
#include "trackhub/core/propertydump.h"
#include "vrcommon/settings/settingsrequests.h"
#include "vrcore/json.h"

namespace {

void RegisterPathHandlers(CConnectionThread& connection, CPropertyManager& properties,
                          CPathManager_Server& paths) {
    const auto Answer = [&](auto&, const auto& request, auto& response) {
        paths.Answer(request, response);
        return true;
    };
    connection.RegisterHandler<VRMsg_Path_StringToHandle>(Answer);
    connection.RegisterHandler<VRMsg_Path_HandleToString>(Answer);
    connection.RegisterHandler<VRMsg_WritePropertyDataToFile>(
        [&](auto&, const auto& request, auto& response) {
            response.set_success(
                Json_WriteFile(request.file_path(), DumpProperties(properties, paths)));
            return true;
        });
}

} // namespace

void CTrackHub::RegisterHandlers(CConnectionThread& connection, CAppCoreContext& context) {
    m_admission.RegisterHandlers(connection);
    m_lifetime.RegisterHandlers(connection);
    m_applications.RegisterHandlers(connection);
    m_service.RegisterHandlers(connection);
    m_store.RegisterHandlers(connection);
    m_input.RegisterHandlers(connection);
    m_web.RegisterHandlers(connection);
    m_chaperone.RegisterHandlers(connection);
    context.GetMailboxes().RegisterHandlers(connection);
    RegisterSettingsHandlers(connection, m_settings);
    RegisterPathHandlers(connection, m_properties, m_paths);
    RegisterDeviceHandlers(connection, m_devices);
    RegisterDistortionHandlers(connection, m_devices);
}
