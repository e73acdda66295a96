#include "os/scanout/displayoutput.h"

#include "os/files.h"
#include "os/system.h"

#include <fcntl.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <algorithm>
#include <memory>

namespace os {
namespace {

template <class T>
auto Own(T* pObject, void (*pfnFree)(T*)) {
    return std::unique_ptr<T, void (*)(T*)>(pObject, pfnFree);
}

std::optional<int32_t> ReadVendorId(int nCard, const drmModeConnector& connector) {
    constexpr size_t k_unVendorByte = 8;
    for (int nIndex = 0; nIndex < connector.count_props; ++nIndex) {
        const auto pProperty =
            Own(drmModeGetProperty(nCard, connector.props[nIndex]), drmModeFreeProperty);
        if (!pProperty || std::string_view(pProperty->name) != "EDID")
            continue;
        const auto unBlob = static_cast<uint32_t>(connector.prop_values[nIndex]);
        const auto pEdid = Own(drmModeGetPropertyBlob(nCard, unBlob), drmModeFreePropertyBlob);
        if (pEdid && pEdid->length > k_unVendorByte + 1) {
            const auto* pBytes = static_cast<const uint8_t*>(pEdid->data);
            return pBytes[k_unVendorByte] | pBytes[k_unVendorByte + 1] << 8;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> FindPipe(int nCard, int32_t nVendorId) {
    const auto pCard = Own(drmModeGetResources(nCard), drmModeFreeResources);
    if (!pCard)
        return std::nullopt;
    const std::span controllers(pCard->crtcs, pCard->count_crtcs);
    for (const uint32_t unConnector : std::span(pCard->connectors, pCard->count_connectors)) {
        const auto pConnector =
            Own(drmModeGetConnectorCurrent(nCard, unConnector), drmModeFreeConnector);
        if (!pConnector || ReadVendorId(nCard, *pConnector) != nVendorId)
            continue;
        const auto pEncoder =
            Own(drmModeGetEncoder(nCard, pConnector->encoder_id), drmModeFreeEncoder);
        const auto it = std::ranges::find(controllers, pEncoder ? pEncoder->crtc_id : 0);
        if (it != controllers.end())
            return static_cast<uint32_t>(it - controllers.begin());
    }
    return std::nullopt;
}

} // namespace

std::optional<CDisplayOutput> CDisplayOutput::FindByVendorId(int32_t nEdidVendorId) {
    const std::string sFolder = GetSystemPath("/dev/dri/");
    const auto names = ListFolder(sFolder, "card*");
    if (!names)
        return std::nullopt;
    for (const std::string& sName : *names) {
        CFileDescriptor card(open((sFolder + sName).c_str(), O_RDWR | O_CLOEXEC));
        if (!card)
            continue;
        // The first to open a card becomes its master, which would lock the display server out.
        drmDropMaster(card.Get());
        if (const std::optional<uint32_t> unPipe = FindPipe(card.Get(), nEdidVendorId))
            return CDisplayOutput(std::move(card), *unPipe);
    }
    return std::nullopt;
}

bool CDisplayOutput::WaitForVblank() const {
    drmVBlank wait{};
    wait.request.type =
        drmVBlankSeqType(DRM_VBLANK_RELATIVE |
                         ((m_unPipe << DRM_VBLANK_HIGH_CRTC_SHIFT) & DRM_VBLANK_HIGH_CRTC_MASK));
    wait.request.sequence = 1;
    return drmWaitVBlank(m_card.Get(), &wait) == 0;
}

} // namespace os
