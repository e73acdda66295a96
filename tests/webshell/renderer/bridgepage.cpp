#include "bridgepage.h"

namespace support {

BridgePage::BridgePage()
    : m_pDesktop(new CVirtualDesktop(static_cast<CPrivateFolders&>(*this))),
      m_pBrowser(std::make_unique<CBridgeBrowser>()) {}

BridgePage::~BridgePage() = default;

void BridgePage::OpenPage(const std::string& sPath, bool bWebInterface,
                          const std::string& sOverlayKey) {
    ASSERT_TRUE(m_pBrowser->OpenPage(sPath, bWebInterface, sOverlayKey)) << sPath;
}

} // namespace support
