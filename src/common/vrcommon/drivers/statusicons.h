#pragma once

#include "tandril/handles.h"

#include <map>
#include <string>

class CPropertyManager;
namespace Json {
class Value;
}

/// The status icons of the runtime and the drivers: one property container for each entry, under
/// the key "{root}entry", from which new devices get the icons that their drivers leave unset.
class CStatusIcons {
public:
    /// Without a manager nothing is loaded.
    void SetPropertyManager(CPropertyManager* pProperties) { m_pProperties = pProperties; }

    /// `icons` is the "statusicons" object of a resource file.
    void LoadResourceIcons(const std::string& sRoot, const Json::Value& icons);

    void ApplyDefaultDeviceIcons(vr::PropertyContainerHandle_t ulDevice) const;

    /// These give 0 and "" when there is none.
    vr::PropertyContainerHandle_t FindResourceContainer(const std::string& sKey) const;
    vr::PropertyContainerHandle_t FindDeviceResourceContainer(const std::string& sRoot,
                                                              const std::string& sModel) const;

private:
    vr::PropertyContainerHandle_t FindOrCreateContainer(const std::string& sKey);
    vr::PropertyContainerHandle_t
    FindContainerForDevice(vr::PropertyContainerHandle_t ulDevice) const;

    CPropertyManager* m_pProperties = nullptr;
    std::map<std::string, vr::PropertyContainerHandle_t> m_containers;
};
