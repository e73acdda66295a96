#pragma once

#include "outside/openxrdirect3d.h"
#include "outside/openxrplatform.h"

#include <type_traits>

// The handlers of the OpenXR functions, each with the standard's signature. They are defined beside
// the objects that they work on, and may be called on any of the application's threads.

#define QXR_ENTRY(name, ...) std::remove_pointer_t<PFN_##name> qxr_##name;
#include "appcore/openxr/core/entrypoints.inc"

// These two need no instance.
QXR_ENTRY(xrCreateInstance)
QXR_ENTRY(xrEnumerateInstanceExtensionProperties)
#undef QXR_ENTRY
