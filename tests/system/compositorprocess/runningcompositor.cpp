#include "runningcompositor.h"

#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/process.h"

using namespace support;

CCompositorPipe::CCompositorPipe() {
    if (!InitSharedResourceNamespaceClient() || !Connect(k_pchCompositorPipeName))
        throw std::runtime_error("No compositor");
}

int CCompositorPipe::Introduce(uint32_t unBlockSize, uint32_t unClaimedPid) {
    CVRMsg_CompositorConnect request;
    request.set_state_block_size(unBlockSize);
    request.set_pid(unClaimedPid ? unClaimedPid : ProcessGetCurrentId());
    request.set_executable_path("/opt/rawclient.bin");
    request.set_init_info("{");
    request.set_app_type(vr::VRApplication_Scene);
    return Ask<VRMsg_CompositorConnect>(request).value().error();
}

vr::SharedTextureHandle_t CCompositorPipe::NewImage(uint32_t unSide) {
    CVRMsg_CompositorNewSharedImage request;
    request.set_width(unSide);
    request.set_height(unSide);
    request.set_renderable(true);
    return Ask<VRMsg_CompositorNewSharedImage>(request).value().shared_handle();
}

StoppedCompositor::~StoppedCompositor() {
    // An orderly end also shows what the compositor leaks on the GPU.
    if (m_compositor && !m_compositor->HasExited()) {
        m_compositor->Signal(os::ESignal::Terminate);
        EXPECT_EQ(m_compositor->Wait(), 0);
    }
    EXPECT_EQ(CountInLog("VUID-") + CountInLog("SYNC-HAZARD"), 0u);
}

void StoppedCompositor::StartCompositor(Arguments arguments) {
    const size_t unEarlierStarts = CountInLog("Startup Complete");
    arguments.insert(arguments.begin(), RuntimePath("bin/linux64/scenemixer"));
    m_compositor.emplace(StartProgram(arguments));
    ASSERT_TRUE(WaitFor([&] {
        return m_compositor->HasExited() || CountInLog("Startup Complete") > unEarlierStarts;
    }));
    ASSERT_FALSE(m_compositor->HasExited());
    ASSERT_TRUE(InitSharedResourceNamespaceClient() && (m_state.IsValid() || m_state.Init()));
}

bool StoppedCompositor::WaitForLostConnections(size_t unCount) const {
    return WaitFor([&] { return CountInLog("Lost pipe connection from") >= unCount; });
}

bool StoppedCompositor::TextureExists(vr::SharedTextureHandle_t ulHandle) {
    if (!m_pDevice)
        m_pDevice = gpu::CreateDevice();
    return bool(m_pDevice->OpenSharedTexture(static_cast<gpu::SharedHandle_t>(ulHandle)));
}

size_t StoppedCompositor::CountInLog(std::string_view sText) const {
    const std::string sLog = ReadFile(LogPath("scenemixer.txt"));
    size_t unCount = 0;
    for (size_t i = sLog.find(sText); i != sLog.npos; i = sLog.find(sText, i + 1))
        ++unCount;
    return unCount;
}
