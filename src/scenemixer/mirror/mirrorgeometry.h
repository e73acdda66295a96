#pragma once

#include "os/display/desktop.h"
#include "os/display/window.h"

#include <span>

/// Where the mirror opens, from the text of the setting "mirrorViewGeometry": not too small, and
/// on the desktop.
os::WindowBounds_t ChooseMirrorBounds(const std::string& sGeometry,
                                      std::span<const os::DesktopDisplay_t> displays);

std::string FormatMirrorGeometry(const os::WindowBounds_t& bounds);
