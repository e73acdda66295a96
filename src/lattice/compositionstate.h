#pragma once

#include "gpu/object.h"
#include "lattice/layers.h"
#include "os/namedevent.h"
#include "os/namedmutex.h"

#include <memory>

namespace lattice {

/// The display's latest refresh.
struct FrameTiming_t {
    uint64_t ulDisplayFrame;
    int64_t nStartTicks;
    int64_t nPeriodTicks;
};

enum class EImageState : uint32_t {
    Requested, ///< The client wants it; the host finishes reading, and does not begin again.
    Client,    ///< It is being drawn into.
    Released,  ///< The host may read it, once its fence has reached ulReadyValue.
};

struct SharedImage_t {
    gpu::SharedHandle_t hTexture;
    gpu::SharedHandle_t hFence;
    uint64_t ulReadyValue;
    EImageState eState;
    uint32_t bHostReading;
};

struct SharedSwapchain_t {
    static constexpr uint32_t k_unMaxImages = 3;

    uint32_t unProcessId; ///< Zero in a free entry.
    uint32_t unSerial;
    std::array<SharedImage_t, k_unMaxImages> images;
};

struct SharedFrame_t {
    static constexpr uint32_t k_unMaxLayers = 16;

    struct Layer_t {
        ELayerType eType;
        LayerDesc_t desc;
    };

    uint64_t ulIndex; ///< The client's own count, from 1.
    int64_t nDisplayTicks;
    uint32_t unLayerCount;
    std::array<Layer_t, k_unMaxLayers> layers; ///< The first is at the back.
};

struct ClientSlot_t {
    uint32_t unProcessId; ///< Zero in a free slot.
    SharedFrame_t frame;  ///< The one submitted last.
};

/// All that the host and its clients share. An entry whose process has ended is free again.
struct CompositionState_t {
    /// Null when there is no such image.
    SharedImage_t* FindImage(const ImageSource_t& source);

    uint32_t unHostProcessId; ///< Zero until the host is ready.
    uint32_t unLastSwapchainSerial;
    uint64_t ulAdapterLuid;
    FrameTiming_t timing;
    std::array<ClientSlot_t, 4> clients;
    std::array<SharedSwapchain_t, 64> swapchains;
};
static_assert(sizeof(CompositionState_t) == 28328);

/// One process's access to that state, for any thread.
class CSharedCompositionState {
public:
    /// The state while its mutex is held.
    class CLocked {
    public:
        explicit CLocked(CSharedCompositionState& owner) : m_owner(owner) {
            m_owner.m_mutex.Lock();
        }
        CLocked(const CLocked&) = delete;
        ~CLocked() { m_owner.m_mutex.Unlock(); }

        CompositionState_t* operator->() const {
            return static_cast<CompositionState_t*>(m_owner.m_memory.Data());
        }

    private:
        CSharedCompositionState& m_owner;
    };

    enum class ERole { Host, Client };

    /// Null on failure, which for a client includes that no host has made it.
    static std::unique_ptr<CSharedCompositionState> Open(ERole eRole);

    CSharedCompositionState(os::CSharedMemory memory, os::CNamedMutex mutex,
                            os::CNamedEvent imageReturned)
        : m_memory(std::move(memory)), m_mutex(std::move(mutex)),
          m_imageReturned(std::move(imageReturned)) {}

    CLocked Lock() { return CLocked(*this); }

    /// The host sets it when it has finished reading images.
    os::CNamedEvent& GetImageReturnedEvent() { return m_imageReturned; }

    bool IsHostRunning();

private:
    os::CSharedMemory m_memory;
    os::CNamedMutex m_mutex;
    os::CNamedEvent m_imageReturned;
};

} // namespace lattice
