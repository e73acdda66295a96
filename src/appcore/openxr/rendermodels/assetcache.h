#pragma once

#include "outside/openxr.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// A converted render model. It does not change once it is in the cache.
struct CQxrBackingRenderModelAsset {
    std::string sModel;
    std::vector<std::string> nodeNames;
    std::string sGlb;
};

/// The process's converted render models. The settings remember a UUID for each model's content, so
/// that applications can keep what they made of it from run to run. For any thread.
class CQxrRenderModelAssetCache {
public:
    using AssetPtr = std::shared_ptr<const CQxrBackingRenderModelAsset>;

    static CQxrRenderModelAssetCache& Get();

    /// The first call for a model converts it. After a failure the next one tries again.
    XrResult GetOrCreateAssetUuid(const std::string& sModel,
                                  const std::vector<std::string>& nodeNames, XrUuidEXT& uuid);

    /// Null for a UUID that this process has not handed out.
    AssetPtr FindAsset(const XrUuidEXT& uuid) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, XrUuidEXT> m_uuidsOfModels;
    std::map<std::string, AssetPtr> m_assetsOfUuids;
};
