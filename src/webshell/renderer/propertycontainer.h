#pragma once

#include "tandril/handles.h"

#include <JavaScriptCore/JavaScript.h>

#include <string>

/// The property container that a page names by a device index, a handle in text ("0x..." or
/// decimal), or a path whose value is a container. 0 on failure, with the reason in psError
/// when it is given.
vr::PropertyContainerHandle_t ResolvePropertyContainer(JSContextRef ctx, JSValueRef value,
                                                       std::string* psError);
