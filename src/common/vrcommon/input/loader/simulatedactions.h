#pragma once

#include "tandril/inputenums.h"
#include "vrcommon/input/actionbindingconfig.h"

#include <memory>

class CActionBindingConfigLoader;

/// Lets a button stand in for a control that a legacy application expects and the controller lacks.
/// Sources name it as their output, and it turns each into bindings of the application's actions.
class CSimulatedActionBase {
public:
    /// Makes and parses the action of an entry of "simulated_actions". A flaw ends in FailLoad.
    static std::unique_ptr<CSimulatedActionBase> Create(const Json::Value& entry,
                                                        const CActionBindingConfigLoader& loader);

    virtual ~CSimulatedActionBase() = default;

    vr::EInputActionType GetActionType() const { return vr::InputActionType_Boolean; }
    /// "/simactions/<id>".
    std::string GetPath() const;

    /// Takes a binding whose action is this one. One from another action set is refused.
    void AddSource(ActionBinding_t source);

    /// Emits the filters and bindings of the sources that were added since the last call.
    virtual void Build(CActionBindingConfigLoader& loader) = 0;

protected:
    virtual bool Parse(const Json::Value& entry, const CActionBindingConfigLoader& loader,
                       std::string& sError);

    /// Adds a filter that gives constants while the source is on, and returns its name.
    std::string AddConstantFilter(CActionBindingConfigLoader& loader, const char* pchPrefix,
                                  const ActionBinding_t& source, BindingFilter_t::Slots outputs,
                                  Json::Value parameters) const;

    uint32_t m_unId = 0;
    std::string m_sName;
    std::string m_sActionSet;
    std::vector<ActionBinding_t> m_sources;
};
