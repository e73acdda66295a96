/*
 * Converts a render model to glTF on first request, gives the bytes a UUID and keeps both for the
 * life of the process. GetOrCreateAssetUuid runs the conversion and has RecallOrAssignUuid look in
 * the settings under the checksum of the bytes, so unchanged output gets the same UUID in a later
 * run. FindAsset reads only the maps in memory and never converts.
 */
#include "appcore/openxr/rendermodels/assetcache.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/rendermodels/rendermodeltogltf.h"
#include "appcore/openxr/rendermodels/xruuid.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/encoding.h"

using namespace vr;

namespace {

/// Its keys are the CRC-32 of a converted model, in decimal.
constexpr char k_pchUuidSection[] = "XRRenderModelUuidCache";

XrResult RecallOrAssignUuid(const std::string& sModel, const std::string& sGlb, XrUuidEXT& uuid) {
    IVRSettings& settings = *vr_internal::VRSettings();
    const uint32_t unCrc = ComputeCRC32(0, sGlb.data(), sGlb.size());
    const std::string sKey = std::to_string(unCrc);

    char pchStored[4096] = {};
    EVRSettingsError eError{};
    settings.GetString(k_pchUuidSection, sKey.c_str(), pchStored, sizeof(pchStored), &eError);
    // A read error or an empty text counts as no entry, and a new UUID is made below.
    if (!eError && *pchStored) {
        LogInfo("[xrRenderModel] Found matching crc (%u) in cache for %s. UUID: %s", unCrc,
                sModel.c_str(), pchStored);
        return UuidFromStringXr(pchStored, uuid);
    }

    QXR_TRY(CreateUuidXr(uuid));
    const std::string sUuid = UuidToStringXr(uuid);
    LogInfo("[xrRenderModel] No cached crc (%u) found for %s. Caching new UUID: %s", unCrc,
            sModel.c_str(), sUuid.c_str());
    settings.SetString(k_pchUuidSection, sKey.c_str(), sUuid.c_str(), &eError);
    if (eError)
        return QXR_REFUSAL(XR_ERROR_RUNTIME_FAILURE,
                           "[xrRenderModel] Failed to cache UUID for %s. Error: %s", sModel.c_str(),
                           settings.GetSettingsErrorName(eError));
    return XR_SUCCESS;
}

} // namespace

CQxrRenderModelAssetCache& CQxrRenderModelAssetCache::Get() {
    static CQxrRenderModelAssetCache s_cache;
    return s_cache;
}

XrResult CQxrRenderModelAssetCache::GetOrCreateAssetUuid(const std::string& sModel,
                                                         const std::vector<std::string>& nodeNames,
                                                         XrUuidEXT& uuid) {
    // Held through the conversion as well, so a second thread that asks for the same model waits
    // and then finds the finished entry. FindAsset waits on it too.
    const std::lock_guard lock(m_mutex);
    if (const auto iKnown = m_uuidsOfModels.find(sModel); iKnown != m_uuidsOfModels.end()) {
        uuid = iKnown->second;
        return XR_SUCCESS;
    }

    std::optional<std::string> sGlb = RenderModelToGLTF::Convert(sModel, nodeNames);
    if (!sGlb)
        return QXR_ERROR(
            XR_ERROR_RUNTIME_FAILURE,
            "[xrRenderModel] Failure occurred trying to convert render model to gltf.");
    // The maps are filled only after this succeeds, so a UUID that could not be saved leaves no
    // entry behind and the next call converts again.
    QXR_TRY(RecallOrAssignUuid(sModel, *sGlb, uuid));
    m_uuidsOfModels[sModel] = uuid;
    m_assetsOfUuids[UuidToStringXr(uuid)] =
        std::make_shared<CQxrBackingRenderModelAsset>(sModel, nodeNames, std::move(*sGlb));
    return XR_SUCCESS;
}

CQxrRenderModelAssetCache::AssetPtr
CQxrRenderModelAssetCache::FindAsset(const XrUuidEXT& uuid) const {
    // XrUuidEXT has no ordering of its own, so its text is the map key. It is made before locking
    // to keep the lock short.
    const std::string sUuid = UuidToStringXr(uuid);
    const std::lock_guard lock(m_mutex);
    if (const auto iAsset = m_assetsOfUuids.find(sUuid); iAsset != m_assetsOfUuids.end())
        return iAsset->second;
    return QXR_ERROR(AssetPtr(), "[xrRenderModel] Unable to find backing asset for UUID: %s",
                     sUuid.c_str());
}
