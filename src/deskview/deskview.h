#pragma once

#include "vrcommon/deskview/ideskview.h"

#include "vrcore/logdispatcher.h"

#include <memory>

class CDesktopManagerThread;

/// The library's one IDeskView. It owns the manager thread and the host's log registration, and
/// turns the host's notifications into flags that the manager reads on its next pass.
class CDeskView final : public IDeskView {
public:
    ~CDeskView();

    bool Init(LogCallback_t logCallback) override;
    void Shutdown() override;
    void OnDeviceChange() override;
    void OnRawMouseMove(int32_t nDeltaX, int32_t nDeltaY) override;
    void EnableRawMouseChecks() override;
    bool IsInjectedInput(uint32_t unExtraInformation) override;

private:
    std::unique_ptr<CLogListenerRegistration> m_pLogRegistration;
    std::unique_ptr<CDesktopManagerThread> m_pManagerThread;
};
