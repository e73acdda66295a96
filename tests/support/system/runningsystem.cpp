#include "support/system/runningsystem.h"

#include "generated_proto/vr_settings_messages.pb.h"
#include "vrcore/json.h"
#include "vrcore/pathregistry.h"
#include "vrcore/process.h"

namespace support {
namespace {

template <VRMsgType eType, class Value>
void SendSetting(CServerConnection& server, const std::string& sSection, const std::string& sKey,
                 const Value& value) {
    RequestOf<eType> request;
    request.set_section(sSection);
    request.set_key(sKey);
    request.set_value(value);
    EXPECT_EQ(server.Request<eType>(request).error(), 0u) << sSection << "/" << sKey;
}

} // namespace

StoppedSystem::StoppedSystem() {
    Json_ReadFile(BuildPath("testbin/gpuspeedseed.vrsettings"), m_startupSettings);
    // Tests look for what the headset shows against plain black, unless they ask for the sky.
    m_startupSettings["lumetra"]["background"] = "#000000";
    // The simulated headset brings its own play area, whose first start would show the dashboard
    // tutorial's callouts; tests that want it ask for it.
    m_startupSettings["lumetra"]["haveStartedTutorialForNativeChaperoneDriver"] = true;
    m_startupSettings["lumetra"]["webInterfacePort"] = Json::UInt(m_webPort.Get());
    Json_WriteFile(ConfigPath("overwrite.vrsettings"), m_startupSettings);
}

void StoppedSystem::SetSetting(const std::string& sSection, const std::string& sKey,
                               const Json::Value& value) {
    if (!m_connection) {
        m_startupSettings[sSection][sKey] = value;
        Json_WriteFile(ConfigPath("overwrite.vrsettings"), m_startupSettings);
    } else if (value.isBool()) {
        SendSetting<VRMsg_Settings_SetBool>(Server(), sSection, sKey, value.asBool());
    } else if (value.isNumeric()) {
        SendSetting<VRMsg_Settings_SetNumeric>(Server(), sSection, sKey, value.asDouble());
    } else {
        SendSetting<VRMsg_Settings_SetString>(Server(), sSection, sKey, value.asString());
    }
}

void StoppedSystem::AddExternalDriver(const std::string& sFolder) {
    Json::Value registry;
    Json_ReadFile(PathRegistry_GetFilePath(), registry);
    registry["external_drivers"].append(sFolder);
    Json_WriteFile(PathRegistry_GetFilePath(), registry);
}

void StoppedSystem::StartServer(Arguments arguments) {
    arguments.insert(arguments.begin(), RuntimePath("bin/linux64/trackhub"));
    // In a session of its own, as a client starts it, so that what is sent to the test's process
    // group, as job control does, never continues a server that the test has stopped.
    m_server.emplace(os::SpawnOptions_t{.arguments = std::move(arguments), .bDetached = true});
    m_connection.emplace([this] { return m_server->HasExited(); });
}

void StoppedSystem::StartSystem(Arguments arguments) {
    StartServer(std::move(arguments));
    const vr::EVRInitError eError = CServerConnection().Connect(vr::VRApplication_Utility);
    if (eError != vr::VRInitError_None || !Server().WaitForEvent(vr::VREvent_ProcessQuit))
        throw std::runtime_error("The server does not accept clients");
}

std::optional<int> StoppedSystem::StopServer() {
    ServerProcess().Signal(os::ESignal::Terminate);
    return WaitForServerExit();
}

void StoppedSystem::KillServer() {
    ServerProcess().Kill();
    m_connection.reset();
}

uint32_t StoppedSystem::KillCompositor() {
    const std::vector<uint32_t> running = os::FindProcessesByName("scenemixer");
    if (running.size() != 1)
        return 0;
    const auto process = os::CProcess::Open(running[0]);
    return process && process->Signal(os::ESignal::Kill) ? running[0] : 0;
}

bool StoppedSystem::IsCompositorReplaced(uint32_t unKilled) {
    const std::vector<uint32_t> running = os::FindProcessesByName("scenemixer");
    return running.size() == 1 && running[0] != unKilled;
}

std::optional<int> StoppedSystem::WaitForServerExit() {
    m_connection.reset();
    return ServerProcess().Wait();
}

} // namespace support
