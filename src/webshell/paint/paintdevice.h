#pragma once

#include "gpu/device.h"

/// The device that a view paints with: on the headset's adapter, so that the compositor can take
/// its textures without a copy between adapters; on the default one when the headset names none
/// or names one that is not there. Null after a log line without a system or a device.
gpu::CRef<gpu::IDevice> CreateViewPaintDevice();
