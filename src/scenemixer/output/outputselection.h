#pragma once

#include "gpu/device.h"
#include "scenemixer/output/graphicsdeviceinitparams.h"
#include "scenemixer/output/headsetoutput.h"

#include <memory>

namespace vr {
class IVRVirtualDisplay;
}

enum class EOutputKind { VirtualDisplay, DriverDirect, DirectMode, Desktop };

/// Decides how the frames reach the headset, and on which adapter, and makes that output.
class COutputSelection {
public:
    /// Logs the decision. The parameters must outlive this.
    explicit COutputSelection(const GraphicsDeviceInitParams_t& params);

    /// Only a headset on the desktop needs a certain adapter; the others make do with the default.
    vr::EVRInitError DescribeDevice(gpu::DeviceDesc_t& desc) const;

    /// The output is initialised unless there is an error.
    vr::EVRInitError CreateOutput(const OutputSetup_t& setup,
                                  const std::atomic<bool>& bInProcessVirtualDisplay,
                                  std::unique_ptr<IHeadsetOutput>& pOutput) const;

private:
    const GraphicsDeviceInitParams_t& m_params;
    vr::IVRVirtualDisplay* const m_pVirtualDisplay;
    EOutputKind m_eKind;
};
