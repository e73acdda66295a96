/*
 * Keeps one record per image path and serves it in two forms, pixels in memory and textures of
 * devices, both decoded on demand. A request that finds nothing decoded queues a load and returns
 * VRRenderModelError_Loading; the caller asks again until the load has stored an image or a
 * failure in the record. m_mutex guards the records' changing state, and a load takes it only
 * after decoding, so a slow file does not hold up other requests. Ids and map addresses stay valid
 * because records are only ever appended.
 */
#include "vrcommon/rendermodels/texturetable.h"

#include "vrcore/assert.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <utility>

using namespace vr;

// The caller holds m_mutex. A negative id becomes a huge size_t, so the one comparison rejects it
// together with ids past the end.
CTextureTable::TextureRecord_t* CTextureTable::Find(TextureID_t nId) {
    return static_cast<size_t>(nId) < m_records.size() ? &m_records[nId] : nullptr;
}

TextureID_t CTextureTable::FindOrAddTexture(const std::string& sPath,
                                            const TextureOptions_t& options) {
    if (sPath.empty())
        return k_nInvalidTextureId;
    const std::scoped_lock lock(m_mutex);
    // A linear search keeps one record per path: "a.png" and "A.PNG" get the same id, and the
    // options of the second call are dropped.
    for (size_t unId = 0; unId < m_records.size(); ++unId) {
        if (StringEqualsIgnoreCase(m_records[unId].sPath, sPath))
            return static_cast<TextureID_t>(unId);
    }
    m_records.push_back({.sPath = sPath, .options = options});
    return static_cast<TextureID_t>(m_records.size() - 1);
}

// The caller holds m_mutex. The queued load locks it too, so it must run on another thread and not
// inside this call.
void CTextureTable::QueueLoad(TextureRecord_t& record, bool bForDevice) {
    // The exchange sets the flag and tells whether it was set before, so requests that come during
    // a load do not queue a second one. The two forms have separate flags and can load side by
    // side.
    if (std::exchange(bForDevice ? record.bDeviceLoadQueued : record.bMapLoadQueued, true))
        return;
    // The options are copied because LoadIntoDeviceTexture may change them while the load decodes
    // without the lock. The record can be held by reference since a deque that only grows at its
    // end does not move its elements.
    const auto load = [this, &record, bForDevice, options = record.options] {
        std::optional<TextureImage_t> image = LoadTextureData(record.sPath, options, bForDevice);
        const std::scoped_lock lock(m_mutex);
        (bForDevice ? record.bDeviceLoadQueued : record.bMapLoadQueued) = false;
        // A failure is kept for good: nothing resets these flags, so later requests fail at once
        // instead of decoding the file again.
        if (!image)
            (bForDevice ? record.bDecodingForDeviceFailed : record.bMapFailed) = true;
        else if (bForDevice)
            record.decodedForDevice = std::move(image);
        else
            PublishMap(record, *image);
    };
    m_loadThread.QueueTextureLoad((bForDevice ? "device " : "map ") + record.sPath, load);
}

// Runs under m_mutex with mapPixels empty, since a map load is queued only in that state and never
// twice at a time. The levels are laid one after another into a single buffer.
void CTextureTable::PublishMap(TextureRecord_t& record, const TextureImage_t& image) {
    for (const std::vector<uint8_t>& level : image.mipLevels)
        record.mapPixels.insert(record.mapPixels.end(), level.begin(), level.end());
    // pPixels is taken after the last insert, as growing the vector could move its buffer.
    record.map = {.usWidth = static_cast<uint16_t>(image.unWidth),
                  .usHeight = static_cast<uint16_t>(image.unHeight),
                  .pPixels = record.mapPixels.data(),
                  .eFormat = RenderModelTextureFormat_RGBA8_SRGB,
                  .usMipLevels = static_cast<uint16_t>(image.mipLevels.size())};
    // The load's own reference keeps the map for the next model that shares it.
    record.nMapRefCount = 1;
}

// While the load is under way pMap is left untouched; only a final failure sets it to null.
EVRRenderModelError CTextureTable::LoadTextureMap(TextureID_t nId, RenderModelTexture_t*& pMap) {
    const std::scoped_lock lock(m_mutex);
    TextureRecord_t* pRecord = Find(nId);
    if (!pRecord || pRecord->bMapFailed) {
        pMap = nullptr;
        return pRecord ? VRRenderModelError_InvalidTexture : VRRenderModelError_InvalidArg;
    }
    // Empty pixels stand for "not loaded", both before the first load and after FreeTextureMap has
    // dropped the map, so either case starts a load here.
    if (pRecord->mapPixels.empty()) {
        QueueLoad(*pRecord, false);
        return VRRenderModelError_Loading;
    }
    // After publishing the count is 1, so the first caller raises it to 2 and its free brings it
    // back to 1, with the pixels still in memory.
    ++pRecord->nMapRefCount;
    pMap = &pRecord->map;
    return VRRenderModelError_None;
}

void CTextureTable::FreeTextureMap(const RenderModelTexture_t* pMap) {
    const std::scoped_lock lock(m_mutex);
    // Callers hold the address of the record's own map member, so comparing addresses finds the
    // record.
    const auto record = std::ranges::find(m_records, pMap, [](auto& each) { return &each.map; });
    const size_t unId = record - m_records.begin();
    if (record == m_records.end()) {
        LogWithLevel(LogLevel_Error,
                     "FreeTexture called with %p (id %zu) which is not in the model list\n", pMap,
                     unId);
    } else if (record->nMapRefCount == 0) {
        LogWithLevel(LogLevel_Error, "FreeTexture called with %p which has a zero refcount.\n",
                     pMap);
    } else if (--record->nMapRefCount > 0) {
        LogWithLevel(LogLevel_Detail, "Releasing ref on texture %s (id %zu). New ref count %d\n",
                     record->sPath.c_str(), unId, record->nMapRefCount);
    } else {
        LogWithLevel(LogLevel_Detail, "Freeing texture %s because it is out of references.\n",
                     record->sPath.c_str());
        // Replacing the vector gives its memory back, which clear() would not do, and leaves it
        // empty so that the next request loads the file again.
        record->map = {};
        record->mapPixels = std::vector<uint8_t>();
    }
}

// The caller holds m_mutex and may use pEntry only until it lets go, because entries sit in a
// vector that grows and shrinks. The entry is returned without a reference being counted.
EVRRenderModelError CTextureTable::FindDeviceTexture(TextureID_t nId, gpu::IDevice& device,
                                                     DeviceTextureEntry_t*& pEntry) {
    TextureRecord_t* pRecord = Find(nId);
    if (!pRecord)
        return VRRenderModelError_InvalidArg;
    auto& entries = pRecord->deviceTextures;
    auto entry = std::ranges::find(entries, &device, [](auto& each) { return each.pDevice.Get(); });
    if (entry == entries.end()) {
        // Checked only when this device has no entry, so a device that already has its texture
        // keeps it even if a later decode for another device fails.
        if (pRecord->bDecodingForDeviceFailed)
            return VRRenderModelError_InvalidTexture;
        if (!pRecord->decodedForDevice) {
            QueueLoad(*pRecord, true);
            return VRRenderModelError_Loading;
        }
        // The entry is stored even when its texture is null. The device then gets InvalidTexture
        // on later requests without another decode.
        entry = entries.insert(
            entry,
            {&device, CreateDeviceTexture(device, *pRecord->decodedForDevice, pRecord->sPath)});
        // The decoded image serves one device and is then dropped to save memory; a second device
        // queues a decode of its own.
        pRecord->decodedForDevice.reset();
    }
    pEntry = &*entry;
    return entry->pTexture ? VRRenderModelError_None : VRRenderModelError_InvalidTexture;
}

EVRRenderModelError CTextureTable::LoadDeviceTexture(TextureID_t nId, gpu::IDevice& device,
                                                     gpu::ITexture*& pTexture) {
    const std::scoped_lock lock(m_mutex);
    DeviceTextureEntry_t* pEntry = nullptr;
    const EVRRenderModelError eError = FindDeviceTexture(nId, device, pEntry);
    if (eError == VRRenderModelError_None) {
        ++pEntry->nRefCount;
        // The temporary CRef adds a reference and Detach hands it to the caller, beside the one
        // the entry keeps. FreeDeviceTexture releases it.
        pTexture = gpu::CRef(pEntry->pTexture).Detach();
    } else if (eError != VRRenderModelError_Loading) {
        pTexture = nullptr;
    }
    return eError;
}

EVRRenderModelError CTextureTable::LoadIntoDeviceTexture(TextureID_t nId,
                                                         gpu::ITexture& destination) {
    const std::scoped_lock lock(m_mutex);
    const gpu::TextureDesc_t& desc = destination.GetDesc();
    // The exchange comes last, so the option is cleared only for a destination that is neither BC1
    // nor BC3, and the warning appears once per record. This precedes FindDeviceTexture so that a
    // load queued there copies the changed option.
    if (TextureRecord_t* pRecord = Find(nId);
        pRecord && desc.eFormat != gpu::EFormat::BC1_UNorm_sRGB &&
        desc.eFormat != gpu::EFormat::BC3_UNorm_sRGB &&
        std::exchange(pRecord->options.bAllowCompression, false)) {
        LogWithLevel(LogLevel_Warning,
                     "Disabling texture compression on '%s' due to destination texture format.\n",
                     pRecord->sPath.c_str());
    }

    DeviceTextureEntry_t* pEntry = nullptr;
    gpu::IDevice& device = destination.GetDevice();
    if (const EVRRenderModelError eError = FindDeviceTexture(nId, device, pEntry))
        return eError;
    gpu::ITexture& source = *pEntry->pTexture;
    // Level i goes to level i, up to the shorter chain: with 1 level in the destination and 10 in
    // the source, only level 0 is copied. The entry's nRefCount stays as it was, since the caller
    // gets no pointer to free.
    for (uint32_t i = 0; i < std::min(desc.unMipLevels, source.GetDesc().unMipLevels); ++i)
        device.GetImmediateContext().CopyTextureRegion(destination, i, 0, 0, source, i, nullptr);
    return VRRenderModelError_None;
}

void CTextureTable::FreeDeviceTexture(gpu::ITexture* pTexture) {
    const std::scoped_lock lock(m_mutex);
    for (TextureRecord_t& record : m_records) {
        auto& entries = record.deviceTextures;
        const auto it =
            std::ranges::find(entries, pTexture, [](auto& each) { return each.pTexture.Get(); });
        if (it == entries.end())
            continue;
        VR_ASSERT(it->nRefCount > 0);
        if (it->nRefCount > 0) {
            // Gives back the reference that LoadDeviceTexture detached. When the count reaches
            // zero, erasing the entry drops the table's own one, and the device's next request
            // decodes the file again.
            pTexture->Release();
            if (--it->nRefCount == 0)
                entries.erase(it);
        }
        return;
    }
    LogWithLevel(LogLevel_Error,
                 "FreeTexture called with %p (id %u) which is not in the model list\n", pTexture,
                 static_cast<unsigned>(m_records.size()));
}

bool CTextureTable::LoadTextureImageData(TextureID_t nId, std::vector<uint8_t>& bytes,
                                         std::string& sMimeType) {
    // Only the lookup needs the lock. The record stays in place and its path does not change, so
    // the file can be read without blocking other threads.
    std::unique_lock lock(m_mutex);
    const TextureRecord_t* pRecord = Find(nId);
    lock.unlock();
    if (!pRecord)
        return false;

    LogInfo("Loading render model texture data from: %s", pRecord->sPath.c_str());
    const std::string sExtension = GetFileExtension(pRecord->sPath);
    if (sExtension != "png" && sExtension != "jpeg" && sExtension != "jpg") {
        LogInfo("LoadTextureImageData: Provided extension was not supported: %s",
                sExtension.c_str());
        return false;
    }
    sMimeType = sExtension == "png" ? "image/png" : "image/jpeg";
    bytes = ReadFileBytes(pRecord->sPath);
    return !bytes.empty();
}
