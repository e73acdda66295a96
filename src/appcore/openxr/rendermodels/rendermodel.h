#pragma once

#include "appcore/openxr/core/handle.h"
#include "tandril/tracking.h"

#include <span>
#include <string>

class CQxrSession;

/// The model that a device had when this was made. A render model's id is its device's index.
class CQxrRenderModelEXT final
    : public CQxrDispatchableHandle<CQxrRenderModelEXT, XrRenderModelEXT> {
public:
    static constexpr const char* k_pchClassName = "CQxrRenderModelEXT";

    CQxrRenderModelEXT(CQxrSession& session, vr::TrackedDeviceIndex_t unDevice)
        : m_session(session), m_unDevice(unDevice) {}

    XrResult Init();

    CQxrSession& GetSession() const { return m_session; }
    vr::TrackedDeviceIndex_t GetDevice() const { return m_unDevice; }
    const std::string& GetName() const { return m_sName; }

    /// The animatable nodes: the components that have a model of their own.
    const std::vector<std::string>& GetNodeNames() const { return m_nodeNames; }

    /// The latest known, one for each node. A node without a state keeps the one that it has.
    void ReadNodeStates(std::span<XrRenderModelNodeStateEXT> states) const;

private:
    CQxrSession& m_session;
    const vr::TrackedDeviceIndex_t m_unDevice;
    std::string m_sName;
    std::vector<std::string> m_nodeNames;
};
