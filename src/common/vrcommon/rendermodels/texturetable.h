#pragma once

#include "vrcommon/rendermodels/rendermodelloadthread.h"
#include "vrcommon/rendermodels/textureloading.h"

#include <deque>
#include <mutex>

/// The textures of render models by id, as pixels in memory and as textures of devices.
/// The operations are those of the render model interfaces, for any thread.
///
/// Files are decoded on the load thread. A device's texture is made and filled by the request that
/// finds them decoded, so that request belongs on the thread of the device's immediate context.
class CTextureTable {
public:
    explicit CTextureTable(CRenderModelLoadThread& loadThread) : m_loadThread(loadThread) {}

    /// The path's case does not matter; the first caller's options hold.
    vr::TextureID_t FindOrAddTexture(const std::string& sPath, const vr::TextureOptions_t& options);

    vr::EVRRenderModelError LoadTextureMap(vr::TextureID_t nId, vr::RenderModelTexture_t*& pMap);
    void FreeTextureMap(const vr::RenderModelTexture_t* pMap);

    vr::EVRRenderModelError LoadDeviceTexture(vr::TextureID_t nId, gpu::IDevice& device,
                                              gpu::ITexture*& pTexture);
    vr::EVRRenderModelError LoadIntoDeviceTexture(vr::TextureID_t nId, gpu::ITexture& destination);
    void FreeDeviceTexture(gpu::ITexture* pTexture);

    bool LoadTextureImageData(vr::TextureID_t nId, std::vector<uint8_t>& bytes,
                              std::string& sMimeType);

private:
    struct DeviceTextureEntry_t {
        gpu::CRef<gpu::IDevice> pDevice;
        gpu::CRef<gpu::ITexture> pTexture; ///< Null when the device could not make it.
        int nRefCount = 0;
    };

    struct TextureRecord_t {
        std::string sPath;
        vr::TextureOptions_t options;

        vr::RenderModelTexture_t map{};
        std::vector<uint8_t> mapPixels; ///< Empty while the map is not loaded.
        int nMapRefCount = 0;
        bool bMapFailed = false;

        std::optional<TextureImage_t> decodedForDevice; ///< Until a device takes it.
        std::vector<DeviceTextureEntry_t> deviceTextures;
        bool bDecodingForDeviceFailed = false;

        /// A load is on its way, which those who ask meanwhile wait for.
        bool bMapLoadQueued = false;
        bool bDeviceLoadQueued = false;
    };

    TextureRecord_t* Find(vr::TextureID_t nId);
    vr::EVRRenderModelError FindDeviceTexture(vr::TextureID_t nId, gpu::IDevice& device,
                                              DeviceTextureEntry_t*& pEntry);
    void QueueLoad(TextureRecord_t& record, bool bForDevice);
    static void PublishMap(TextureRecord_t& record, const TextureImage_t& image);

    CRenderModelLoadThread& m_loadThread;
    std::mutex m_mutex;
    std::deque<TextureRecord_t> m_records; ///< An id is an index. Records never move or go.
};
