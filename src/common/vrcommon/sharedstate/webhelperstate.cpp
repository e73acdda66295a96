#include "vrcommon/sharedstate/webhelperstate.h"

#include "vrcore/strings.h"

#include <algorithm>
#include <cstring>
#include <utility>

uint32_t VRWebHelperState_t::RowCount() const {
    return std::min(unRowCount, k_unCapacity);
}

WebHelperRow_t* VRWebHelperState_t::FindRow(int32_t nBrowserId) {
    return const_cast<WebHelperRow_t*>(std::as_const(*this).FindRow(nBrowserId));
}

const WebHelperRow_t* VRWebHelperState_t::FindRow(int32_t nBrowserId) const {
    if (nBrowserId == WebHelperRow_t::k_nNoBrowser)
        return nullptr;
    const auto end = rows.begin() + RowCount();
    const auto it = std::find_if(
        rows.begin(), end, [&](const WebHelperRow_t& row) { return row.nBrowserId == nBrowserId; });
    return it == end ? nullptr : &*it;
}

const WebHelperRow_t*
VRWebHelperState_t::FindRowByOverlay(vr::VROverlayHandle_t ulOverlayHandle) const {
    if (ulOverlayHandle == 0)
        return nullptr;
    const auto end = rows.begin() + RowCount();
    const auto it = std::find_if(rows.begin(), end, [&](const WebHelperRow_t& row) {
        return row.ulOverlayHandle == ulOverlayHandle;
    });
    return it == end ? nullptr : &*it;
}

WebHelperRow_t* VRWebHelperState_t::AddRow(int32_t nBrowserId) {
    if (nBrowserId == WebHelperRow_t::k_nNoBrowser)
        return nullptr;
    if (WebHelperRow_t* pRow = FindRow(nBrowserId))
        return pRow;
    const uint32_t unCount = RowCount();
    if (unCount == k_unCapacity)
        return nullptr;
    WebHelperRow_t& row = rows[unCount];
    std::memset(&row, 0, sizeof(row));
    row.nBrowserId = nBrowserId;
    unRowCount = unCount + 1;
    return &row;
}

void VRWebHelperState_t::RemoveRow(int32_t nBrowserId) {
    const WebHelperRow_t* pRow = FindRow(nBrowserId);
    if (!pRow)
        return;
    const auto it = rows.begin() + (pRow - rows.data());
    const auto end = rows.begin() + RowCount();
    std::move(it + 1, end, it);
    std::memset(&*(end - 1), 0, sizeof(WebHelperRow_t));
    unRowCount = RowCount() - 1;
}

void SetRowTitle(WebHelperRow_t& row, std::string_view sTitle) {
    SafeStrCopy(row.rchTitle, sTitle);
}

void SetRowOverlayKey(WebHelperRow_t& row, std::string_view sOverlayKey) {
    SafeStrCopy(row.rchOverlayKey, sOverlayKey);
}

void SetRowName(WebHelperRow_t& row, std::string_view sName) {
    SafeStrCopy(row.rchName, sName);
}
