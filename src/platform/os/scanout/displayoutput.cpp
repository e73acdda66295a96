/*
 * Finds the display pipe that matches an EDID vendor id or a desktop rectangle among the system's
 * DRM cards, and waits for its vertical blank. Both public searches hand a per-card function to
 * Find, which opens the cards in turn and stops at the first one where a pipe matches. The object
 * it returns keeps that card open along with the pipe's index, and the wait needs both.
 */
#include "os/scanout/displayoutput.h"

#include "os/files.h"
#include "os/system.h"

#include <fcntl.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace os {
namespace {

// Pairs a libdrm object with its own free function. A unique_ptr skips its deleter on null, so the
// result of a failed getter can be wrapped before it is tested.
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
        // Bytes 8 and 9 are both read, so the blob must hold at least 10. The first is the low
        // one: 0x12 followed by 0x34 gives 0x3412.
        if (pEdid && pEdid->length > k_unVendorByte + 1) {
            const auto* pBytes = static_cast<const uint8_t*>(pEdid->data);
            return pBytes[k_unVendorByte] | pBytes[k_unVendorByte + 1] << 8;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> FindPipeOfVendor(int nCard, int32_t nVendorId) {
    const auto pCard = Own(drmModeGetResources(nCard), drmModeFreeResources);
    if (!pCard)
        return std::nullopt;
    const std::span controllers(pCard->crtcs, pCard->count_crtcs);
    for (const uint32_t unConnector : std::span(pCard->connectors, pCard->count_connectors)) {
        const auto pConnector =
            Own(drmModeGetConnectorCurrent(nCard, unConnector), drmModeFreeConnector);
        // A connector without a readable EDID gives an empty optional, which equals no number, so
        // it is passed over.
        if (!pConnector || ReadVendorId(nCard, *pConnector) != nVendorId)
            continue;
        const auto pEncoder =
            Own(drmModeGetEncoder(nCard, pConnector->encoder_id), drmModeFreeEncoder);
        // The pipe is the controller's position in the card's list, not its id: with ids 41, 57
        // and 73, id 57 is pipe 1. Zero is no valid id, so a connector that drives nothing is not
        // found and the search goes on.
        const auto it = std::ranges::find(controllers, pEncoder ? pEncoder->crtc_id : 0);
        if (it != controllers.end())
            return static_cast<uint32_t>(it - controllers.begin());
    }
    return std::nullopt;
}

template <class Predicate>
std::optional<uint32_t> FindActivePipe(int nCard, Predicate matches) {
    const auto pCard = Own(drmModeGetResources(nCard), drmModeFreeResources);
    for (int nPipe = 0; pCard && nPipe < pCard->count_crtcs; ++nPipe) {
        const auto pController = Own(drmModeGetCrtc(nCard, pCard->crtcs[nPipe]), drmModeFreeCrtc);
        if (pController && pController->mode_valid && matches(*pController))
            return nPipe;
    }
    return std::nullopt;
}

} // namespace

template <class FindPipe>
std::optional<CDisplayOutput> CDisplayOutput::Find(FindPipe findPipe) {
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
        if (const std::optional<uint32_t> unPipe = findPipe(card.Get()))
            return CDisplayOutput(std::move(card), *unPipe);
    }
    return std::nullopt;
}

std::optional<CDisplayOutput> CDisplayOutput::FindByVendorId(int32_t nEdidVendorId) {
    return Find([&](int nCard) { return FindPipeOfVendor(nCard, nEdidVendorId); });
}

std::optional<CDisplayOutput> CDisplayOutput::FindByBounds(int32_t nX, int32_t nY, uint32_t unWidth,
                                                           uint32_t unHeight) {
    const auto HasSize = [&](const drmModeCrtc& controller) {
        return controller.width == unWidth && controller.height == unHeight;
    };
    // The controller's place is unsigned. With cmp_equal, a negative nX matches nothing, where a
    // plain == would turn -1 into 4294967295.
    const auto HasBounds = [&](const drmModeCrtc& controller) {
        return HasSize(controller) && std::cmp_equal(controller.x, nX) &&
               std::cmp_equal(controller.y, nY);
    };
    // The exact search covers all cards before size alone counts, so a full match on the second
    // card beats a mere size match on the first.
    if (auto output = Find([&](int nCard) { return FindActivePipe(nCard, HasBounds); }))
        return output;
    return Find([&](int nCard) { return FindActivePipe(nCard, HasSize); });
}

bool CDisplayOutput::WaitForVblank() const {
    // A relative sequence of 1 means the next blank. The pipe's index travels in the type's
    // high-controller bits: shifted by 1, pipe 2 becomes 4.
    drmVBlank wait{};
    wait.request.type =
        drmVBlankSeqType(DRM_VBLANK_RELATIVE |
                         ((m_unPipe << DRM_VBLANK_HIGH_CRTC_SHIFT) & DRM_VBLANK_HIGH_CRTC_MASK));
    wait.request.sequence = 1;
    return drmWaitVBlank(m_card.Get(), &wait) == 0;
}

} // namespace os
