#pragma once

#include "tandril/driverinput.h"

#include <map>
#include <span>
#include <string>

enum class EComponentKind {
    Switch, ///< 0 or 1.
    Pull,   ///< 0 to 1.
    Axis,   ///< -1 to 1.
};

struct ComponentSpec_t {
    const char* pchPath;
    EComponentKind eKind;
    float flRestValue = 0;
};

/// A device's buttons and axes. As in hardware, the components of one source move together: a
/// pulled trigger is touched, and clicks near the end of its travel. Not locked.
class CInputComponents {
public:
    CInputComponents(vr::IVRDriverInput& input, std::span<const ComponentSpec_t> specs);

    void Create(vr::PropertyContainerHandle_t ulContainer);

    bool Has(const std::string& sPath) const { return m_components.contains(sPath); }

    /// 0 for a component that the device lacks.
    float Get(const std::string& sPath) const;

    /// The value is clamped. The server hears of it with the next Report.
    void Set(const std::string& sPath, float flValue);
    void ReturnToRest();

    /// Sends what has changed, or everything.
    void Report(bool bAll = false);

private:
    struct Component_t {
        ComponentSpec_t spec;
        float flValue;
        bool bChanged = true;
        vr::VRInputComponentHandle_t ulHandle = 0;
    };

    void Store(const std::string& sPath, float flValue);

    vr::IVRDriverInput& m_input;
    std::map<std::string, Component_t> m_components;
};
