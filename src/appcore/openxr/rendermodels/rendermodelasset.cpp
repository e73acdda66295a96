/*
 * Hands the glTF data in the asset cache to the application through asset handles. Creation looks
 * up the UUID that xrGetRenderModelPropertiesEXT gave and shares ownership of the cached entry.
 * The property and data calls then only read that entry, which does not change, so they need no
 * lock and never convert anything.
 */
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/rendermodels/assetcache.h"
#include "appcore/openxr/session/session.h"

namespace {

/// An application's hold on a converted render model.
class CQxrRenderModelAssetEXT final
    : public CQxrDispatchableHandle<CQxrRenderModelAssetEXT, XrRenderModelAssetEXT> {
public:
    static constexpr const char* k_pchClassName = "CQxrRenderModelAssetEXT";

    // The pointer must not be null, because GetBacking dereferences it unchecked. The one place
    // that creates this object tests it first.
    explicit CQxrRenderModelAssetEXT(CQxrRenderModelAssetCache::AssetPtr pBacking)
        : m_pBacking(std::move(pBacking)) {}

    const CQxrBackingRenderModelAsset& GetBacking() const { return *m_pBacking; }

private:
    // Shares ownership with the cache, so the names and bytes stay valid for as long as this
    // handle exists, whatever happens to the map entry.
    const CQxrRenderModelAssetCache::AssetPtr m_pBacking;
};

} // namespace

XrResult qxr_xrCreateRenderModelAssetEXT(XrSession hSession,
                                         const XrRenderModelAssetCreateInfoEXT* pInfo,
                                         XrRenderModelAssetEXT* phAsset) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    if (!session.IsRunning())
        return QXR_ERROR(XR_ERROR_SESSION_NOT_RUNNING, "[xrRenderModel] session is not running");
    if (!pInfo)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "[xrRenderModel] createInfo was nullptr");
    QXR_VALIDATE(IsValidStructure(pInfo) && phAsset);

    // A UUID that an application saved in an earlier run is found only after the model's
    // properties have been requested again in this one. The settings remember the UUID but not the
    // converted bytes.
    auto pBacking = CQxrRenderModelAssetCache::Get().FindAsset(pInfo->cacheId);
    if (!pBacking) {
        LogWithLevel(LogLevel_Error, "[xrRenderModel] Could not find backing asset for model");
        return QXR_ERROR(XR_ERROR_RENDER_MODEL_ASSET_UNAVAILABLE_EXT,
                         "[xrRenderModel] failed to initialize xrRenderModelAssetEXT");
    }
    *phAsset = session.RegisterChild(std::make_unique<CQxrRenderModelAssetEXT>(std::move(pBacking)))
                   .GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrDestroyRenderModelAssetEXT(XrRenderModelAssetEXT hAsset) {
    QXR_REQUIRE(CQxrRenderModelAssetEXT, asset, hAsset);
    asset.Destroy();
    return XR_SUCCESS;
}

XrResult qxr_xrGetRenderModelAssetPropertiesEXT(XrRenderModelAssetEXT hAsset,
                                                const XrRenderModelAssetPropertiesGetInfoEXT* pInfo,
                                                XrRenderModelAssetPropertiesEXT* pProperties) {
    QXR_REQUIRE(CQxrRenderModelAssetEXT, asset, hAsset);
    if (!pProperties)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "[xrRenderModel] Parameter was nullptr");
    QXR_VALIDATE(IsValidOrNull(pInfo) && IsValidStructure(pProperties));
    const std::vector<std::string>& names = asset.GetBacking().nodeNames;
    // The application learns the number from animatableNodeCount, and any other value is refused,
    // whether larger or smaller.
    if (pProperties->nodePropertyCount != names.size())
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "[xrRenderModel] %s: nodePropertyCount was not equal to "
                         "animatableNodeCount (was %i, expected %zu)",
                         asset.GetBacking().sModel.c_str(), pProperties->nodePropertyCount,
                         names.size());
    // The array may be null only if the model has no separate nodes, in which case the loop does
    // not run.
    QXR_VALIDATE(names.empty() || pProperties->nodeProperties);

    for (size_t unNode = 0; unNode < names.size(); ++unNode) {
        // Has to be a reference to the array: a pointer would make sizeof below give the size of
        // the pointer.
        auto& pchName = pProperties->nodeProperties[unNode].uniqueName;
        // copy returns how many characters it wrote, which is where the terminator goes. In a
        // 64-byte field "tip" puts it at index 3, and a name of 70 characters is cut to 63 with
        // the terminator at index 63.
        pchName[names[unNode].copy(pchName, sizeof(pchName) - 1)] = '\0';
    }
    return XR_SUCCESS;
}

XrResult qxr_xrGetRenderModelAssetDataEXT(XrRenderModelAssetEXT hAsset,
                                          const XrRenderModelAssetDataGetInfoEXT* pInfo,
                                          XrRenderModelAssetDataEXT* pData) {
    QXR_REQUIRE(CQxrRenderModelAssetEXT, asset, hAsset);
    if (!pData)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "[xrRenderModel] Parameter was nullptr");
    QXR_VALIDATE(IsValidOrNull(pInfo) && IsValidStructure(pData));
    // The bytes are fixed once cached, so a size obtained in a first call still holds when a
    // second one fetches the data.
    return Enumerate(asset.GetBacking().sGlb, pData->bufferCapacityInput, &pData->bufferCountOutput,
                     pData->buffer);
}
