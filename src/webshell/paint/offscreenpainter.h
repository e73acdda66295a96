#pragma once

#include "gpu/device.h"

#include "tandril/overlaytypes.h"

#include <cstdint>
#include <functional>
#include <memory>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

/// Hosts a web view in an off-screen window of the browser's pixel size, and puts what it paints
/// on the view's overlay: premultiplied, with a transparent background. Only the damaged
/// rectangles are copied, at most "cefMaxFrameRate" times a second, into a texture of the paint
/// device that the overlay is given. Nothing reaches the overlay before the main frame's first
/// document has loaded; the whole view is sent once it has.
///
/// Made, used and destroyed on the GTK main thread.
class COffscreenPainter {
public:
    struct Params_t {
        WebKitWebView* pView = nullptr; ///< A new view; the painter's window takes it.
        int32_t nWidth = 0;             ///< Browser pixels.
        int32_t nHeight = 0;
        vr::VROverlayHandle_t ulOverlay = vr::k_ulOverlayHandleInvalid;
        vr::VROverlayHandle_t ulThumbnail = vr::k_ulOverlayHandleInvalid; ///< For the favicon.
        gpu::CRef<gpu::IDevice> pDevice; ///< Without one, every frame logs and paints nothing.
        double flMaxFrameRate = 60.0;
        /// Called from the first painted frame on, whenever the size differs from the last one
        /// reported; the page gets it as "browser_size".
        std::function<void(int32_t nWidth, int32_t nHeight)> onBrowserSize;
    };

    struct Statistics_t {
        uint64_t ulFramesCopied = 0;  ///< Times the damage went into the texture.
        uint64_t ulFramesSent = 0;    ///< Times the overlay took the texture.
        uint64_t ulPixelsCopied = 0;  ///< From the view's surface into the texture.
        uint64_t ulDamageDropped = 0; ///< Damage before the load, or after Stop.
    };

    explicit COffscreenPainter(Params_t params);
    ~COffscreenPainter();
    COffscreenPainter(const COffscreenPainter&) = delete;
    COffscreenPainter& operator=(const COffscreenPainter&) = delete;

    /// The view is closing: nothing more is painted. The overlay keeps its last texture.
    void Stop();

    bool IsMainFrameLoaded() const;
    /// The off-screen window that holds the view; input goes to the view inside it.
    GtkWidget* GetWindow() const;
    WebKitWebView* GetView() const;
    /// The texture that the overlay is given, for readers of its pixels.
    gpu::ITexture* GetTexture() const;
    Statistics_t GetStatistics() const;

private:
    struct Members_t;
    std::unique_ptr<Members_t> m_p;
};
