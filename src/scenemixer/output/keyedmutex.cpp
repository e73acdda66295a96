/*
 * Takes and releases keyed mutexes, always with the same key, and traces each failure by name. A
 * one-texel copy lets a reader be ordered behind the work on another texture.
 */
#include "scenemixer/output/keyedmutex.h"

#include "vrcore/tracing.h"

namespace {

constexpr uint64_t k_ulKey = 0;

const char* DescribeFailure(gpu::EResult eResult) {
    switch (eResult) {
    case gpu::EResult::Abandoned:
        return "WAIT_ABANDONED";
    case gpu::EResult::Timeout:
        return "WAIT_TIMEOUT";
    case gpu::EResult::Failed:
        return "E_FAIL";
    case gpu::EResult::InvalidCall:
        return "DXGI_ERROR_INVALID_CALL";
    default:
        return "unknown hr";
    }
}

} // namespace

bool AcquireKeyedMutex(gpu::IKeyedMutex& mutex, gpu::Timeout_t timeout) {
    const gpu::EResult eResult = mutex.AcquireSync(k_ulKey, timeout);
    if (eResult != gpu::EResult::Ok)
        EtwWriteStringF("[Compositor] !!!! AcquireSync FAILED with %s", DescribeFailure(eResult));
    // An abandoned mutex is traced as a failure but still counts as taken, so the caller has to
    // release it. After a timeout the caller does not own it.
    return eResult == gpu::EResult::Ok || eResult == gpu::EResult::Abandoned;
}

void ReleaseKeyedMutex(gpu::IKeyedMutex& mutex) {
    if (const gpu::EResult eResult = mutex.ReleaseSync(k_ulKey); eResult != gpu::EResult::Ok)
        EtwWriteStringF("[Compositor] !!!! ReleaseSync FAILED with %s", DescribeFailure(eResult));
}

void CopyFirstTexel(gpu::IContext& context, gpu::ITexture& destination, gpu::ITexture& source) {
    // The right and bottom edges are exclusive, so the box covers one texel.
    constexpr gpu::Box_t k_firstTexel{.unRight = 1, .unBottom = 1};
    context.CopyTextureRegion(destination, 0, 0, 0, source, 0, &k_firstTexel);
}
