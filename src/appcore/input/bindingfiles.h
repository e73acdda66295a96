#pragma once

#include "appcore/input/inputservices.h"
#include "vrcommon/input/actionbindingconfig.h"
#include "vrcommon/input/inputactionmanifest.h"

/// The manifest and the binding files that the server has chosen for this application.
class CBindingFiles {
public:
    /// Nothing when the server does not answer.
    static std::optional<CBindingFiles> Fetch(const InputServices_t& services);

    /// Null when the application has none, which disables its input.
    const CInputActionManifest* GetManifest() const { return m_manifest ? &*m_manifest : nullptr; }

    /// Binds them to the devices that are there now. One that does not parse is logged and left
    /// out.
    std::vector<CActionBindingConfig> FitToDevices(const InputServices_t& services,
                                                   vr::ETrackedControllerRole eDominantHand) const;

    std::span<const Json::Value> GetDocuments() const { return m_documents; }
    /// The file for the controller type at that device path; null without one.
    const Json::Value& FindDocument(const std::string& sDevicePath) const;

private:
    std::optional<CInputActionManifest> m_manifest;
    std::vector<Json::Value> m_documents; ///< One for each controller type.
};
