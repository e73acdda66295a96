#pragma once

#include "appcore/openxr/core/handle.h"
#include "tandril/input.h"

#include <atomic>
#include <string>

class CQxrInstance;

/// What an action and a set have in common: they are named, and each is a path of the input system.
///
/// Destroying one only retires its handle. Bindings and spaces may go on referring to the object,
/// which lives as long as the instance.
struct ActionName_t {
    /// The path is the parent's and the name.
    ActionName_t(const std::string& sParentPath, const char* pchName, const char* pchLocalizedName);

    std::string sName;
    std::string sLocalizedName;
    std::string sInputPath;
    uint64_t ulInputHandle = 0;
};

class CQxrActionSet final : public CQxrDispatchableHandle<CQxrActionSet, XrActionSet> {
public:
    static constexpr const char* k_pchClassName = "CQxrActionSet";

    CQxrActionSet(CQxrInstance& instance, const XrActionSetCreateInfo& info)
        : m_instance(instance),
          m_name("/actions/", info.actionSetName, info.localizedActionSetName),
          m_unPriority(info.priority) {}

    CQxrInstance& GetInstance() const { return m_instance; }
    const ActionName_t& GetName() const { return m_name; }
    uint32_t GetPriority() const { return m_unPriority; }

    /// Once any session has attached it, its actions and their bindings are fixed for good.
    bool WasAttached() const { return m_bAttached; }
    void MarkAttached() { m_bAttached = true; }

    /// Whether one of its actions has it.
    bool HasSubactionPath(XrPath ulPath) const;

private:
    CQxrInstance& m_instance;
    const ActionName_t m_name;
    const uint32_t m_unPriority;
    std::atomic<bool> m_bAttached = false;
};

class CQxrAction final : public CQxrDispatchableHandle<CQxrAction, XrAction> {
public:
    static constexpr const char* k_pchClassName = "CQxrAction";

    CQxrAction(CQxrActionSet& set, const XrActionCreateInfo& info,
               std::vector<XrPath> subactionPaths);

    CQxrActionSet& GetSet() const { return m_set; }
    const ActionName_t& GetName() const { return m_name; }
    XrActionType GetType() const { return m_eType; }

    /// As the input system names them.
    const std::vector<XrPath>& GetSubactionPaths() const { return m_subactionPaths; }
    bool HasSubactionPath(XrPath ulPath) const;

private:
    CQxrActionSet& m_set;
    const ActionName_t m_name;
    const XrActionType m_eType;
    const std::vector<XrPath> m_subactionPaths;
};

/// Having no data is no failure.
XrResult ToXrResult(vr::EVRInputError eError);

/// The device that an action's value comes from; the invalid index when there is none.
vr::TrackedDeviceIndex_t GetOriginDevice(vr::VRInputValueHandle_t ulOrigin);
