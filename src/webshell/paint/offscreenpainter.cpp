/*
 * Turns a web view's repaints into frames on an overlay. Damage events gather in a region, a timer
 * holds them until the next frame is due, and then a snapshot of the view is asked for and its
 * damaged rectangles are copied into one lasting texture that the overlay is given. Only one timer
 * or one snapshot is under way at a time, and damage that arrives during a snapshot waits for the
 * frame after. The first finished load opens this path and Stop closes it for good, while the
 * favicon goes to the thumbnail overlay separately.
 */
#include "webshell/paint/offscreenpainter.h"

#include "vrcore/log.h"

#include "tandril/tandril_api.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock_t = std::chrono::steady_clock;

/// What cairo calls ARGB32 is B, G, R, A in memory here, premultiplied: the texture's format.
constexpr gpu::EFormat k_eTextureFormat = gpu::EFormat::B8G8R8A8_UNorm;
constexpr uint32_t k_unBytesPerPixel = 4;

/// A premultiplied cairo surface to straight RGBA, for SetOverlayRaw.
std::vector<uint8_t> ToStraightRgba(cairo_surface_t* pImage) {
    const int nWidth = cairo_image_surface_get_width(pImage);
    const int nHeight = cairo_image_surface_get_height(pImage);
    const int nStride = cairo_image_surface_get_stride(pImage);
    const uint8_t* pData = cairo_image_surface_get_data(pImage);
    std::vector<uint8_t> pixels(size_t{static_cast<size_t>(nWidth)} * nHeight * 4);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            const uint8_t* pIn = pData + y * nStride + x * 4;
            uint8_t* pOut = &pixels[(size_t{static_cast<size_t>(y)} * nWidth + x) * 4];
            const uint8_t ucAlpha = pIn[3];
            // Undoes the premultiplication and turns B, G, R into R, G, B. The bytes 0, 64, 128,
            // 128 become 255, 127, 0, 128: red is 128 * 255 / 128 and green 64 * 255 / 128,
            // rounded down. A colour above its alpha is held at 255, and alpha 0 gives black
            // instead of a division by zero.
            for (int c = 0; c < 3; ++c) {
                const uint8_t ucValue = pIn[2 - c];
                pOut[c] =
                    ucAlpha ? static_cast<uint8_t>(std::min(255, ucValue * 255 / ucAlpha)) : 0;
            }
            pOut[3] = ucAlpha;
        }
    }
    return pixels;
}

} // namespace

// GLib holds this object's address as the user data of the timer, the signals and the snapshot, so
// it must not move, and its destructor must undo all of them.
struct COffscreenPainter::Members_t {
    Params_t params;
    GtkWidget* pWindow = nullptr;
    std::vector<gulong> viewSignals;
    gulong ulDamageSignal = 0;
    // Damage that no snapshot has been asked for yet. Never null, as SendFrame puts a new region
    // in place of the one it takes.
    cairo_region_t* pDamage = cairo_region_create();
    /// What the snapshot on its way is taken for; null while none is.
    cairo_region_t* pSnapshotDamage = nullptr;
    GCancellable* pSnapshotCancellable = g_cancellable_new();
    // Nonzero only while a frame timer waits, so it also guards against a second one.
    guint unFrameSource = 0;
    Clock_t::time_point lastFrame{};
    Clock_t::duration frameInterval{};
    bool bMainFrameLoaded = false;
    bool bStopped = false;
    int32_t nReportedWidth = 0;
    int32_t nReportedHeight = 0;
    gpu::CRef<gpu::ITexture> pTexture;
    Statistics_t statistics;

    ~Members_t() {
        if (unFrameSource)
            g_source_remove(unFrameSource);
        // A snapshot under way still calls back later; cancelling makes it end with the error that
        // tells the callback to leave these members alone.
        g_cancellable_cancel(pSnapshotCancellable);
        g_object_unref(pSnapshotCancellable);
        if (pSnapshotDamage)
            cairo_region_destroy(pSnapshotDamage);
        // Before the window goes, as destroying it may free the view that these handlers are on.
        for (const gulong ulSignal : viewSignals)
            g_signal_handler_disconnect(params.pView, ulSignal);
        if (pWindow) {
            g_signal_handler_disconnect(pWindow, ulDamageSignal);
            gtk_widget_destroy(pWindow);
        }
        cairo_region_destroy(pDamage);
    }

    void Damage(const cairo_rectangle_int_t& rectangle) {
        if (!bMainFrameLoaded || bStopped) {
            ++statistics.ulDamageDropped;
            return;
        }
        cairo_region_union_rectangle(pDamage, &rectangle);
        ScheduleFrame();
    }

    void DamageAll() { Damage({0, 0, params.nWidth, params.nHeight}); }

    // Does nothing while a timer waits or a snapshot is under way: the timer's frame takes all the
    // damage gathered by then, and OnSnapshot calls here again for what came in meanwhile.
    void ScheduleFrame() {
        if (unFrameSource || pSnapshotDamage)
            return;
        const auto waitFor =
            std::max(Clock_t::duration{}, lastFrame + frameInterval - Clock_t::now());
        // Rounded up so that a frame is not sent early: at 60 frames a second, 5 ms after the last
        // one, about 11.67 ms are left and the timer gets 12. Once the interval is over the wait
        // is 0.
        const auto unMilliseconds =
            static_cast<guint>(std::chrono::ceil<std::chrono::milliseconds>(waitFor).count());
        unFrameSource = g_timeout_add(
            unMilliseconds,
            [](gpointer pSelf) {
                auto& self = *static_cast<Members_t*>(pSelf);
                // Cleared first, as returning G_SOURCE_REMOVE ends this source: a stale id would
                // block every later frame and be removed a second time by Stop or the destructor.
                self.unFrameSource = 0;
                self.SendFrame();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    bool EnsureTexture() {
        if (pTexture)
            return true;
        if (!params.pDevice) {
            LogInfo("OnAcceleratedPaint error, no valid d3d11 device");
            return false;
        }
        pTexture = params.pDevice->CreateTexture({.unWidth = static_cast<uint32_t>(params.nWidth),
                                                  .unHeight = static_cast<uint32_t>(params.nHeight),
                                                  .eFormat = k_eTextureFormat,
                                                  .unBindFlags = gpu::Bind_ShaderResource});
        if (pTexture)
            pTexture->SetDebugName("web view");
        return static_cast<bool>(pTexture);
    }

    /// Copies the damaged rectangles of the view's pixels into the texture: straight from an image
    /// surface, through a copy out of any other.
    void CopyDamage(cairo_surface_t* pSurface, cairo_region_t* pRegion) {
        gpu::IContext& context = params.pDevice->GetImmediateContext();
        cairo_surface_flush(pSurface);
        // Clips the caller's region in place. The texture has just this size, and the unsigned box
        // could not hold a negative corner.
        const cairo_rectangle_int_t bounds{0, 0, params.nWidth, params.nHeight};
        cairo_region_intersect_rectangle(pRegion, &bounds);
        // Only an ARGB32 image that covers the whole view is read in place; a smaller one would be
        // read past its end.
        const bool bImage = cairo_surface_get_type(pSurface) == CAIRO_SURFACE_TYPE_IMAGE &&
                            cairo_image_surface_get_format(pSurface) == CAIRO_FORMAT_ARGB32 &&
                            cairo_image_surface_get_width(pSurface) >= params.nWidth &&
                            cairo_image_surface_get_height(pSurface) >= params.nHeight;
        for (int i = 0; i < cairo_region_num_rectangles(pRegion); ++i) {
            cairo_rectangle_int_t rectangle;
            cairo_region_get_rectangle(pRegion, i, &rectangle);
            const gpu::Box_t box{static_cast<uint32_t>(rectangle.x),
                                 static_cast<uint32_t>(rectangle.y),
                                 static_cast<uint32_t>(rectangle.x + rectangle.width),
                                 static_cast<uint32_t>(rectangle.y + rectangle.height)};
            if (bImage) {
                const int nStride = cairo_image_surface_get_stride(pSurface);
                // The stride of the whole surface steps from row to row. A 20 by 10 rectangle at
                // 100, 40 in a surface with a stride of 2560 starts at byte 40 * 2560 + 100 * 4 =
                // 102800, and its box runs to 120, 50, one past the last pixel.
                const uint8_t* pData = cairo_image_surface_get_data(pSurface) +
                                       rectangle.y * nStride + rectangle.x * k_unBytesPerPixel;
                context.UpdateTexture(*pTexture, 0, &box, pData, static_cast<uint32_t>(nStride));
            } else {
                cairo_surface_t* pCopy = cairo_image_surface_create(
                    CAIRO_FORMAT_ARGB32, rectangle.width, rectangle.height);
                cairo_t* pCairo = cairo_create(pCopy);
                // SOURCE replaces the copy's pixels, alpha included, instead of blending. The
                // negative offsets bring the rectangle's corner to the copy's origin.
                cairo_set_operator(pCairo, CAIRO_OPERATOR_SOURCE);
                cairo_set_source_surface(pCairo, pSurface, -rectangle.x, -rectangle.y);
                cairo_paint(pCairo);
                cairo_destroy(pCairo);
                cairo_surface_flush(pCopy);
                context.UpdateTexture(*pTexture, 0, &box, cairo_image_surface_get_data(pCopy),
                                      static_cast<uint32_t>(cairo_image_surface_get_stride(pCopy)));
                cairo_surface_destroy(pCopy);
            }
            statistics.ulPixelsCopied += uint64_t{static_cast<uint64_t>(rectangle.width)} *
                                         static_cast<uint64_t>(rectangle.height);
        }
    }

    /// The view's own window surface cannot be copied: with a transparent background, the software
    /// backing store behind it blends each update over what was there, so a place that turns
    /// transparent keeps its old pixels. A snapshot is painted afresh over transparency.
    void SendFrame() {
        if (!bMainFrameLoaded || bStopped || pSnapshotDamage || cairo_region_is_empty(pDamage) ||
            !EnsureTexture())
            return;
        lastFrame = Clock_t::now();
        // Moves the damage over to the snapshot and starts a new region, so that changes made
        // while the snapshot is taken are kept for the next frame. From here pSnapshotDamage holds
        // off further timers until OnSnapshot clears it.
        pSnapshotDamage = std::exchange(pDamage, cairo_region_create());
        webkit_web_view_get_snapshot(
            params.pView, WEBKIT_SNAPSHOT_REGION_VISIBLE,
            WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, pSnapshotCancellable,
            [](GObject* pView, GAsyncResult* pResult, gpointer pSelf) {
                GError* pError = nullptr;
                cairo_surface_t* pSnapshot =
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(pView), pResult, &pError);
                // Cancelled only by the destructor: the members are gone.
                if (g_error_matches(pError, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    g_error_free(pError);
                    return;
                }
                static_cast<Members_t*>(pSelf)->OnSnapshot(pSnapshot, pError);
                if (pSnapshot)
                    cairo_surface_destroy(pSnapshot);
                g_clear_error(&pError);
            },
            this);
    }

    void OnSnapshot(cairo_surface_t* pSnapshot, const GError* pError) {
        // Cleared first, which marks the snapshot as done: ScheduleFrame below would otherwise
        // return at once. The region now belongs to this method, so each way out destroys it.
        cairo_region_t* pFrameDamage = std::exchange(pSnapshotDamage, nullptr);
        if (!pSnapshot) {
            LogInfo("WebShellApp: Could not paint the view: %s\n",
                    pError ? pError->message : "no picture");
            // Tried again with the next damage.
            cairo_region_union(pDamage, pFrameDamage);
            cairo_region_destroy(pFrameDamage);
            return;
        }
        // Stop does not cancel a snapshot under way, so one may still arrive here.
        if (bStopped) {
            cairo_region_destroy(pFrameDamage);
            return;
        }
        CopyDamage(pSnapshot, pFrameDamage);
        cairo_region_destroy(pFrameDamage);
        ++statistics.ulFramesCopied;
        SendCopiedFrame();
        // Damage that arrived during the snapshot set no timer, so without this it would stay
        // unpainted until the next damage.
        if (!cairo_region_is_empty(pDamage))
            ScheduleFrame();
    }

    void SendCopiedFrame() {
        GiveTextureToOverlay();
        if (params.nWidth != nReportedWidth || params.nHeight != nReportedHeight) {
            nReportedWidth = params.nWidth;
            nReportedHeight = params.nHeight;
            if (params.onBrowserSize)
                params.onBrowserSize(params.nWidth, params.nHeight);
        }
    }

    // The texture keeps what earlier frames copied, so when the overlay refuses it no pixels are
    // lost: the next frame offers them again. The flush runs whether or not there is an overlay.
    void GiveTextureToOverlay() {
        vr::IVROverlay* pOverlays = vr::VROverlay();
        if (pOverlays && params.ulOverlay != vr::k_ulOverlayHandleInvalid) {
            const vr::Texture_t texture{pTexture.Get(), vr::TextureType_DirectX,
                                        vr::ColorSpace_Auto};
            if (const vr::EVROverlayError eError =
                    pOverlays->SetOverlayTexture(params.ulOverlay, &texture))
                LogInfo("Got SetOverlayTexture failure (%s)\n",
                        pOverlays->GetOverlayErrorNameFromEnum(eError));
            else
                ++statistics.ulFramesSent;
        }
        params.pDevice->GetImmediateContext().Flush();
    }

    void OnLoadChanged(WebKitLoadEvent eEvent) {
        if (eEvent != WEBKIT_LOAD_FINISHED || bMainFrameLoaded)
            return;
        // Set before DamageAll, as Damage drops everything until then. It is not cleared again, so
        // later pages are painted while they load.
        bMainFrameLoaded = true;
        // What was painted before was never sent.
        DamageAll();
    }

    void OnFaviconChanged() {
        if (params.ulThumbnail == vr::k_ulOverlayHandleInvalid)
            return;
        // The view keeps ownership of this surface, so it is not destroyed here.
        cairo_surface_t* pFavicon = webkit_web_view_get_favicon(params.pView);
        if (!pFavicon)
            return;
        const int nWidth = cairo_image_surface_get_width(pFavicon);
        const int nHeight = cairo_image_surface_get_height(pFavicon);
        // Redrawn as ARGB32, since ToStraightRgba counts on four bytes a pixel in that order. A
        // new surface starts out transparent, so painting over it keeps the icon's alpha.
        cairo_surface_t* pImage = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nWidth, nHeight);
        cairo_t* pCairo = cairo_create(pImage);
        cairo_set_source_surface(pCairo, pFavicon, 0, 0);
        cairo_paint(pCairo);
        cairo_destroy(pCairo);
        cairo_surface_flush(pImage);
        const std::vector<uint8_t> pixels = ToStraightRgba(pImage);
        cairo_surface_destroy(pImage);
        vr::IVROverlay* pOverlays = vr::VROverlay();
        if (!pOverlays || pixels.empty())
            return;
        const gchar* pchUri = webkit_web_view_get_uri(params.pView);
        if (const vr::EVROverlayError eError =
                pOverlays->SetOverlayRaw(params.ulThumbnail, pixels.data(), nWidth, nHeight, 4))
            LogInfo("Error setting overlay for downloaded image, error: %s, url: %s, \n",
                    pOverlays->GetOverlayErrorNameFromEnum(eError), pchUri ? pchUri : "");
    }
};

COffscreenPainter::COffscreenPainter(Params_t params) : m_p(std::make_unique<Members_t>()) {
    Members_t& m = *m_p;
    m.params = std::move(params);
    // The clamp keeps the interval between 1 ms and 1 s; a rate of 0 counts as 1 instead of
    // dividing by zero.
    m.frameInterval = std::chrono::duration_cast<Clock_t::duration>(
        std::chrono::duration<double>(1.0 / std::clamp(m.params.flMaxFrameRate, 1.0, 1000.0)));

    m.pWindow = gtk_offscreen_window_new();
    if (GdkVisual* pVisual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(m.pWindow)))
        gtk_widget_set_visual(m.pWindow, pVisual);
    // The page's own background, transparent where it has none, is all that is drawn.
    gtk_widget_set_app_paintable(m.pWindow, TRUE);
    gtk_window_set_default_size(GTK_WINDOW(m.pWindow), m.params.nWidth, m.params.nHeight);

    m.ulDamageSignal = g_signal_connect(
        m.pWindow, "damage-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventExpose* pEvent, gpointer pSelf) -> gboolean {
            static_cast<Members_t*>(pSelf)->Damage(pEvent->area);
            return FALSE;
        }),
        &m);

    WebKitWebView* pView = m.params.pView;
    const GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(pView, &transparent);
    // Composited painting damages the whole view for every change; painting in software damages
    // what changed, which is all that then needs copying.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(pView),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_widget_set_size_request(GTK_WIDGET(pView), m.params.nWidth, m.params.nHeight);
    gtk_container_add(GTK_CONTAINER(m.pWindow), GTK_WIDGET(pView));
    m.viewSignals.push_back(
        g_signal_connect(pView, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent eEvent, gpointer pSelf) {
                             static_cast<Members_t*>(pSelf)->OnLoadChanged(eEvent);
                         }),
                         &m));
    // A drag would start the desktop's drag and drop, which takes the pointer from the page until
    // a drop that never comes: the press and the release of a laser click must both reach it.
    WebKitUserStyleSheet* pNoDrag = webkit_user_style_sheet_new(
        "* { -webkit-user-drag: none !important; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    // An important rule at user level wins over the page's own styles, and the two null lists
    // leave the sheet applying to every address.
    webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(pView),
                                                pNoDrag);
    webkit_user_style_sheet_unref(pNoDrag);
    // An open select list would be a pop-up window of its own, which nothing shows in the headset
    // and whose pointer grab an off-screen window cannot take: it closes at once.
    m.viewSignals.push_back(
        g_signal_connect(pView, "show-option-menu",
                         G_CALLBACK(+[](WebKitWebView*, WebKitOptionMenu* pMenu, GdkEvent*,
                                        GdkRectangle*, gpointer) -> gboolean {
                             webkit_option_menu_close(pMenu);
                             // TRUE tells WebKit that the menu has been dealt with, so it shows
                             // none of its own.
                             return TRUE;
                         }),
                         nullptr));
    m.viewSignals.push_back(g_signal_connect(
        pView, "notify::favicon", G_CALLBACK(+[](WebKitWebView*, GParamSpec*, gpointer pSelf) {
            static_cast<Members_t*>(pSelf)->OnFaviconChanged();
        }),
        &m));
    // Shown last, with the handlers already in place for the first damage.
    gtk_widget_show_all(m.pWindow);
}

// Defaulted here, where Members_t is complete, as the unique_ptr needs that to delete it.
COffscreenPainter::~COffscreenPainter() = default;

void COffscreenPainter::Stop() {
    m_p->bStopped = true;
    // The id becomes 0 as the timer is removed, so the destructor does not remove it again.
    if (m_p->unFrameSource)
        g_source_remove(std::exchange(m_p->unFrameSource, 0));
}

bool COffscreenPainter::IsMainFrameLoaded() const {
    return m_p->bMainFrameLoaded;
}

GtkWidget* COffscreenPainter::GetWindow() const {
    return m_p->pWindow;
}

WebKitWebView* COffscreenPainter::GetView() const {
    return m_p->params.pView;
}

// Null until the first frame that had a device to make the texture with.
gpu::ITexture* COffscreenPainter::GetTexture() const {
    return m_p->pTexture.Get();
}

COffscreenPainter::Statistics_t COffscreenPainter::GetStatistics() const {
    return m_p->statistics;
}
