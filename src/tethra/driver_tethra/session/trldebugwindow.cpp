#include "tethra/driver_tethra/session/trldebugwindow.h"

#include "tethra/driver_tethra/session/trldriverlog.h"

namespace {

/// The window's key codes mark the keys beyond the character keys with this bit.
constexpr int32_t k_nNonCharacterKeys = 1 << 30;

int32_t KeyCode(int32_t nKey) {
    return nKey & k_nNonCharacterKeys
               ? (nKey & ~k_nNonCharacterKeys) + TRLDebugWindow::k_nExtendedKeyOffset
               : nKey;
}

} // namespace

std::unique_ptr<TRLDebugWindow> TRLDebugWindow::Create(const std::string& sTitle, int32_t nWidth,
                                                       int32_t nHeight, bool bShown) {
    std::string sError;
    std::unique_ptr<os::CWindow> pWindow = os::CWindow::Create(
        {.sTitle = sTitle, .bounds = {.nWidth = nWidth, .nHeight = nHeight}}, &sError);
    if (!pWindow) {
        TRLLogMessage(false, "The debug window cannot be made: %s\n", sError.c_str());
        return nullptr;
    }
    if (bShown)
        pWindow->SetVisible(true);
    return std::unique_ptr<TRLDebugWindow>(new TRLDebugWindow(std::move(pWindow)));
}

void TRLDebugWindow::SetVisible(bool bVisible) {
    m_pWindow->SetVisible(bVisible);
}

void TRLDebugWindow::SetButton(uint32_t unBit, bool bDown, const Handlers_t& handlers) {
    m_unButtons = bDown ? m_unButtons | unBit : m_unButtons & ~unBit;
    if (handlers.onMouse)
        handlers.onMouse(m_nX, m_nY, m_unButtons);
}

bool TRLDebugWindow::Pump(const Handlers_t& handlers) {
    using EType = os::WindowEvent_t::EType;
    while (const std::optional<os::WindowEvent_t> event = m_pWindow->PollEvent()) {
        switch (event->eType) {
        case EType::Destroyed:
            return false;
        case EType::CloseRequested:
            m_pWindow->SetVisible(false);
            if (handlers.onClosed)
                handlers.onClosed();
            break;
        case EType::KeyDown:
        case EType::KeyUp:
            if (handlers.onKey)
                handlers.onKey(KeyCode(event->nKey), event->eType == EType::KeyDown);
            break;
        case EType::MouseMoved:
            m_nX = event->nX;
            m_nY = event->nY;
            m_unButtons = (m_unButtons & ~(k_unLeft | k_unRight | k_unMiddle)) | event->unButtons;
            if (handlers.onMouse)
                handlers.onMouse(m_nX, m_nY, m_unButtons);
            break;
        case EType::LeftButtonDown:
        case EType::RightButtonDown:
        case EType::MiddleButtonDown:
        case EType::ButtonUp: {
            m_nX = event->nX;
            m_nY = event->nY;
            const uint32_t unBit = event->nButton == os::WindowEvent_t::k_nLeft    ? k_unLeft
                                   : event->nButton == os::WindowEvent_t::k_nRight ? k_unRight
                                                                                   : k_unMiddle;
            SetButton(unBit, event->eType != EType::ButtonUp, handlers);
            break;
        }
        case EType::Wheel:
            SetButton(event->nWheel > 0 ? k_unWheelForward : k_unWheelBackward, true, handlers);
            break;
        default:
            break;
        }
    }
    return m_pWindow->Exists();
}

std::pair<int32_t, int32_t> TRLDebugWindow::GetSize() const {
    const os::WindowBounds_t bounds = m_pWindow->GetBounds();
    return {bounds.nWidth, bounds.nHeight};
}

bool TRLDebugWindow::Present(std::span<const uint32_t> pixels, int32_t nWidth, int32_t nHeight) {
    if (nWidth <= 0 || nHeight <= 0 || pixels.size() < static_cast<size_t>(nWidth) * nHeight)
        return false;
    return m_pWindow->PresentPixels(pixels.data(), static_cast<uint32_t>(nWidth),
                                    static_cast<uint32_t>(nHeight));
}
