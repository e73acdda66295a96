#pragma once

#include "os/filedescriptor.h"

#include <cstdint>
#include <optional>

namespace os {

/// A display that the kernel is scanning out to, whoever drives it.
class CDisplayOutput {
public:
    /// The first one whose EDID has this vendor id, read with its first byte as the low one.
    static std::optional<CDisplayOutput> FindByVendorId(int32_t nEdidVendorId);

    /// The one that shows this rectangle of the desktop. Where the desktop does not tell the kernel
    /// the displays' places, the first of that size.
    static std::optional<CDisplayOutput> FindByBounds(int32_t nX, int32_t nY, uint32_t unWidth,
                                                      uint32_t unHeight);

    /// Blocks until the next vertical blank. False at once while the display is off.
    bool WaitForVblank() const;

private:
    /// The function gives the wanted display's pipe on an open card, if it is there.
    template <class FindPipe>
    static std::optional<CDisplayOutput> Find(FindPipe findPipe);

    CDisplayOutput(CFileDescriptor card, uint32_t unPipe)
        : m_card(std::move(card)), m_unPipe(unPipe) {}

    CFileDescriptor m_card;
    uint32_t m_unPipe; ///< The index of the display's controller on its card.
};

} // namespace os
