#pragma once

#include "deskview/desktopview.h"

#include <vector>

class CXDisplay;

/// The monitors of the X screen, active ones only, in RandR's order.
std::vector<CDesktopView::Monitor_t> ListMonitors(const CXDisplay& display);

/// Dots per inch along one side: from the monitor's millimetres, else the default.
uint32_t ComputeDpi(int32_t nPixels, uint32_t unMillimetres);
