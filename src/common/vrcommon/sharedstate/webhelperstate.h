#pragma once

#include "tandril/handles.h"
#include "vrcore/ipc/sharedblock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// The web helper's mailbox. A "show_window" message there, with a view's name as its
/// "overlay_name", shows that view's window.
inline constexpr char k_pchWebHelperMailbox[] = "webshell/main";

/// One web view of the web helper. Its browser process writes the row; the view's web process
/// and outside readers (the status app, the overlay viewer) only read it.
struct WebHelperRow_t {
    static constexpr int32_t k_nNoBrowser = -1; ///< Never stored in a row.

    int32_t nBrowserId;
    /// "Loading (<name>)" until the page has a title of its own.
    std::array<char, 257> rchTitle;
    std::array<char, 129> rchOverlayKey;
    std::array<char, 257> rchName;
    uint8_t unPadding0;
    vr::VROverlayHandle_t ulOverlayHandle; ///< 0 while the view has no overlay.
    uint32_t unDevicesButton;              ///< 1 when the entry's "button" is "devices".
    uint32_t unPadding1;
};
static_assert(sizeof(WebHelperRow_t) == 664);
static_assert(offsetof(WebHelperRow_t, rchTitle) == 4);
static_assert(offsetof(WebHelperRow_t, rchOverlayKey) == 261);
static_assert(offsetof(WebHelperRow_t, rchName) == 390);
static_assert(offsetof(WebHelperRow_t, ulOverlayHandle) == 648);
static_assert(offsetof(WebHelperRow_t, unDevicesButton) == 656);

/// The web helper's views, one row each, in the order they were added. Every use holds the
/// block's lock for the whole lookup or update, so no reader sees a row half-moved.
struct VRWebHelperState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_WebHelperState", "VR_WebHelperMutex"};
    static constexpr uint32_t k_unCapacity = 64;

    std::array<WebHelperRow_t, k_unCapacity> rows;
    uint32_t unRowCount; ///< Written by another process: read it through RowCount.
    uint32_t unPadding;

    /// The count of valid rows, never more than the capacity.
    uint32_t RowCount() const;

    /// Null for k_nNoBrowser and for a browser without a row.
    WebHelperRow_t* FindRow(int32_t nBrowserId);
    const WebHelperRow_t* FindRow(int32_t nBrowserId) const;
    /// The first row with that overlay; null for 0.
    const WebHelperRow_t* FindRowByOverlay(vr::VROverlayHandle_t ulOverlayHandle) const;

    /// The browser's row, appended zeroed but for its id when it had none. Null for
    /// k_nNoBrowser and when the block is full.
    WebHelperRow_t* AddRow(int32_t nBrowserId);
    /// Moves the later rows down, keeping their order. Nothing for a browser without a row.
    void RemoveRow(int32_t nBrowserId);
};
static_assert(sizeof(VRWebHelperState_t) == 42504);
static_assert(offsetof(VRWebHelperState_t, unRowCount) == 42496);

/// Bounded copies that always terminate: a text longer than the field is cut.
void SetRowTitle(WebHelperRow_t& row, std::string_view sTitle);
void SetRowOverlayKey(WebHelperRow_t& row, std::string_view sOverlayKey);
void SetRowName(WebHelperRow_t& row, std::string_view sName);
