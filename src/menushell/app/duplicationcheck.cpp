/*
 * Counts the monitors whose pixels can be captured through X shared memory, after checking that
 * each GPU can run a device. RunDuplicationCheck writes that count to standard output for another
 * process to read.
 */
#include "menushell/app/duplicationcheck.h"

#include "gpu/device.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <memory>

namespace {

struct DisplayCloser_t {
    void operator()(Display* pDisplay) const { XCloseDisplay(pDisplay); }
};
using DisplayPtr_t = std::unique_ptr<Display, DisplayCloser_t>;

/// Whether the monitor's pixels can be read into a shared-memory image of its size.
bool CanCapture(Display* pDisplay, const XRRMonitorInfo& monitor) {
    const int nScreen = DefaultScreen(pDisplay);
    XShmSegmentInfo segment{};
    XImage* pImage =
        XShmCreateImage(pDisplay, DefaultVisual(pDisplay, nScreen), DefaultDepth(pDisplay, nScreen),
                        ZPixmap, nullptr, &segment, monitor.width, monitor.height);
    if (!pImage)
        return false;
    // The size comes from the image's own row length: 1920x1080 at four bytes per pixel needs 7680
    // * 1080 = 8294400 bytes.
    segment.shmid =
        shmget(IPC_PRIVATE, size_t(pImage->bytes_per_line) * pImage->height, IPC_CREAT | 0600);
    bool bCaptured = false;
    if (segment.shmid >= 0) {
        segment.shmaddr = pImage->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        // Marked for removal at once, so the segment disappears with its last detach even if this
        // process dies. Linux still lets the X server attach to it by id until then.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(pDisplay, &segment)) {
            bCaptured = XShmGetImage(pDisplay, DefaultRootWindow(pDisplay), pImage, monitor.x,
                                     monitor.y, AllPlanes);
            XShmDetach(pDisplay, &segment);
            // Waits until the server has handled the detach before the memory is unmapped here.
            XSync(pDisplay, False);
        }
        if (segment.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(segment.shmaddr);
    }
    // The pixels belong to the segment, not to the image.
    pImage->data = nullptr;
    XDestroyImage(pImage);
    return bCaptured;
}

} // namespace

int32_t MeasureDuplication() {
    // Captured pixels go to a texture, so every GPU that this choice offers must run a device.
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    for (const gpu::AdapterDesc_t& adapter : adapters)
        if (!gpu::CreateDevice({.ulAdapterLuid = adapter.ulLuid}))
            return -1;
    // No adapters gives 0, while a failed check gives -1.
    if (adapters.empty())
        return 0;
    const DisplayPtr_t pDisplay(XOpenDisplay(nullptr));
    if (!pDisplay || !XShmQueryExtension(pDisplay.get()))
        return -1;
    int nMonitors = 0;
    XRRMonitorInfo* pMonitors =
        XRRGetMonitors(pDisplay.get(), DefaultRootWindow(pDisplay.get()), True, &nMonitors);
    if (!pMonitors)
        return -1;
    int32_t nCount = 0;
    // A monitor that fails is just not counted: one good monitor of two gives 1.
    for (int nMonitor = 0; nMonitor < nMonitors; ++nMonitor)
        nCount += CanCapture(pDisplay.get(), pMonitors[nMonitor]) ? 1 : 0;
    XRRFreeMonitors(pMonitors);
    return nCount;
}

int RunDuplicationCheck() {
    const int32_t nResult = MeasureDuplication();
    // Four raw bytes in native order, not text. The return value tells whether they were
    // delivered, so a measured -1 still returns 0.
    if (write(STDOUT_FILENO, &nResult, sizeof(nResult)) != sizeof(nResult))
        return -1;
    return close(STDOUT_FILENO) == 0 ? 0 : -1;
}
