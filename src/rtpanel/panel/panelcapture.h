#pragma once

#include "os/event.h"
#include "os/namedmutex.h"
#include "os/sharedmemory.h"
#include "rtpanel/panel/panelconnector.h"
#include "vrcommon/images/image.h"

#include <functional>
#include <optional>
#include <thread>

struct PanelPicture_t {
    Image_t image;         ///< Opaque.
    uint64_t ulVsync = 0;  ///< The vsync at which it came onto the panel.
    uint64_t ulNumber = 0; ///< How many pictures were presented up to this one, from 1.
};

/// What the panel of this system shows, at some moment after the call began. Works in any process.
/// Nothing when it shows nothing, is a desktop window, or does not answer in time.
std::optional<PanelPicture_t> CapturePanel(os::CDeadline deadline);

/// CapturePanel for a reader that captures again and again: it keeps the pixels' block and the
/// readers' mutex between pictures. Made anew for each picture, the mutex's file would come and
/// go in the run folder each time, and every process that watches its shared blocks there would
/// wake to look.
class CPanelCapturer {
public:
    std::optional<PanelPicture_t> Capture(os::CDeadline deadline);

private:
    bool Hold(const PanelDescription_t& panel);

    std::optional<os::CSharedMemory> m_memory;
    size_t m_unBlockSize = 0;
    std::optional<os::CNamedMutex> m_turn;
};

/// Answers CapturePanel for whoever has claimed the panel. Pixels are read back only when asked
/// for; until then its thread sleeps.
class CPanelCaptureService {
public:
    struct Shown_t {
        uint64_t ulVsync = 0;
        uint64_t ulNumber = 0; ///< 0 when there is no picture.
    };

    /// Fills in the pixels of an Image_t of the panel's size.
    using ReadBack = std::function<Shown_t(std::span<uint8_t> pixels)>;

    /// Null when the shared memory cannot be had.
    static std::unique_ptr<CPanelCaptureService> Start(const PanelDescription_t& panel,
                                                       ReadBack readBack);
    ~CPanelCaptureService();

private:
    CPanelCaptureService(os::CSharedMemory memory, const PanelDescription_t& panel,
                         ReadBack readBack);
    void Serve();

    os::CSharedMemory m_memory;
    const PanelDescription_t m_panel;
    ReadBack m_readBack;
    std::atomic<bool> m_bStop = false;
    std::jthread m_thread;
};
