/*
 * Opens the memory, mutex and event that the host and its clients share, and finds images in that
 * memory.
 */
#include "lattice/compositionstate.h"

#include "os/process.h"

namespace lattice {

// The result points into shared memory, so the caller should hold the lock while using it. Entries
// without a process are skipped, and an unknown serial or an index past the array gives null.
SharedImage_t* CompositionState_t::FindImage(const ImageSource_t& source) {
    for (SharedSwapchain_t& swapchain : swapchains) {
        if (swapchain.unProcessId && swapchain.unSerial == source.unSwapchainSerial &&
            source.unImageIndex < swapchain.images.size())
            return &swapchain.images[source.unImageIndex];
    }
    return nullptr;
}

std::unique_ptr<CSharedCompositionState> CSharedCompositionState::Open(ERole eRole) {
    constexpr char k_pchName[] = "Lattice_CompositionState";
    auto memory = eRole == ERole::Host
                      ? os::CSharedMemory::OpenOrCreate(k_pchName, sizeof(CompositionState_t))
                      : os::CSharedMemory::Open(k_pchName);
    // Unlike the memory, the mutex and the event are created by whichever side comes first.
    auto mutex = os::CNamedMutex::OpenOrCreate("Lattice_CompositionMutex");
    auto event = os::CNamedEvent::OpenOrCreate("Lattice_ImageReturned");
    // Memory smaller than the struct is refused before anything in it is read.
    if (!memory || memory->Size() < sizeof(CompositionState_t) || !mutex || !event)
        return nullptr;
    return std::make_unique<CSharedCompositionState>(std::move(*memory), std::move(*mutex),
                                                     std::move(*event));
}

bool CSharedCompositionState::IsHostRunning() {
    // The lock lasts for this statement only, so the process is checked without holding it.
    const uint32_t unHost = Lock()->unHostProcessId;
    return unHost && os::IsProcessRunning(unHost);
}

} // namespace lattice
