#pragma once

#include "generated_proto/vr_compositor_messages.pb.h"
#include "support/gpu/gpulog.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "vrcommon/sharedstate/compositorstate.h"

/// The compositor's pipe, without the client library.
class CCompositorPipe : public CIPCPipe {
public:
    /// Throws when there is no compositor. It is no client until it has introduced itself.
    CCompositorPipe();

    /// Returns the compositor's error.
    int Introduce(uint32_t unBlockSize = sizeof(CompositorSharedState_t),
                  uint32_t unClaimedPid = 0);

    /// Nothing when the compositor ends the connection instead.
    template <VRMsgType eType>
    std::optional<ResponseOf<eType>> Ask(const RequestOf<eType>& request = {}) {
        return SendRequest<eType>(*this, request, k_unPatienceMs);
    }

    vr::SharedTextureHandle_t NewImage(uint32_t unSide = 16);

private:
    static constexpr uint32_t k_unPatienceMs = support::k_patience / std::chrono::milliseconds(1);
};

/// A system whose compositor is the test's own child, and runs under the validation layer.
class StoppedCompositor : public support::StoppedSystem {
protected:
    ~StoppedCompositor() override;

    /// Returns when it serves its pipe.
    void StartCompositor(support::Arguments arguments = {});

    [[nodiscard]] bool WaitForCompositorLog(std::string_view sText) const {
        return WaitForLog("scenemixer.txt", sText);
    }
    [[nodiscard]] bool WaitForLostConnections(size_t unCount) const;

    /// Whether any process still holds it.
    bool TextureExists(vr::SharedTextureHandle_t ulHandle);

    support::CGpuLog m_validation;
    gpu::CRef<gpu::IDevice> m_pDevice;
    std::optional<support::CChildProcess> m_compositor;
    CSharedBlock<CompositorSharedState_t> m_state;

private:
    size_t CountInLog(std::string_view sText) const;
};

class RunningCompositor : public StoppedCompositor {
protected:
    void SetUp() override {
        StartSystem();
        StartCompositor();
    }
};
