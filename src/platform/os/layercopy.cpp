#include "os/layercopy.h"

#include "os/blockguard/guardedblocks.h"

namespace os {
namespace {

/// Destroyed as this copy is unloaded, or at exit: the guards of memory that this copy's code
/// mapped and never unmapped, and its report, would otherwise call into code that is gone.
struct CThisCopy {
    ~CThisCopy() { CGuardedBlocks::ForgetCopy(this); }
};

const CThisCopy g_thisCopy;

} // namespace

LayerCopy_t ThisLayerCopy() {
    return &g_thisCopy;
}

} // namespace os
