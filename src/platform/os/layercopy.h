#pragma once

namespace os {

/// Names one copy of this layer. Every shared object that links the layer carries a copy, which
/// its own code calls; what a copy leaves with the parts of the layer that the whole process
/// shares is withdrawn when that copy is unloaded.
using LayerCopy_t = const void*;

/// The copy that the calling code belongs to.
LayerCopy_t ThisLayerCopy();

} // namespace os
