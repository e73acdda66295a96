#pragma once

#include "tandril/events.h"

#include <functional>

/// Posts an event to every client, from any thread. An empty poster means that nobody is told.
using EventPoster = std::function<void(const vr::VREvent_t&)>;
