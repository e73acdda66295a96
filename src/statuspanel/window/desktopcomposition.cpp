/*
 * Tells whether windows are composited, by asking the X server who owns the compositing manager's
 * selection. AskForCompositingManager keeps "no" apart from "could not ask", and
 * IsCompositingManagerRunning turns the latter into true. IsDesktopCompositionEnabled puts the
 * question only on the oldest system generation. Each question opens a connection of its own and
 * closes it again.
 */
#include "statuspanel/window/desktopcomposition.h"

#include "vrcore/systeminfo.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

/// Nothing when there is no display to ask.
std::optional<bool> AskForCompositingManager() {
    if (!std::getenv("DISPLAY"))
        return std::nullopt;
    int nScreen = 0;
    // xcb_connect returns an object even when it fails, and that one too must go to
    // xcb_disconnect, so the pointer owns it before the error check.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> pConnection(
        xcb_connect(nullptr, &nScreen), &xcb_disconnect);
    if (xcb_connection_has_error(pConnection.get()))
        return std::nullopt;

    // A compositing manager owns this selection of the screen that it composites.
    const std::string sSelection = "_NET_WM_CM_S" + std::to_string(nScreen);
    // XCB leaves its replies to the caller, to be released with free().
    const auto pAtom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(pConnection.get(),
                              xcb_intern_atom(pConnection.get(), 0,
                                              static_cast<uint16_t>(sSelection.size()),
                                              sSelection.c_str()),
                              nullptr),
        &std::free);
    if (!pAtom)
        return std::nullopt;
    const auto pOwner = std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)>(
        xcb_get_selection_owner_reply(
            pConnection.get(), xcb_get_selection_owner(pConnection.get(), pAtom->atom), nullptr),
        &std::free);
    if (!pOwner)
        return std::nullopt;
    return pOwner->owner != XCB_NONE;
}

} // namespace

bool IsCompositingManagerRunning() {
    return AskForCompositingManager().value_or(true);
}

bool IsDesktopCompositionEnabled() {
    if (GetWindowsVersion() > WindowsVersion_7)
        return true;
    return IsCompositingManagerRunning();
}
