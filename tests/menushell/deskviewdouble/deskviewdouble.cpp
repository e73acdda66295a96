// A capture library for testing the dashboard process: it captures nothing, and tells each call
// of the host through the host's own log, as "[<library>] <call>".

#include "vrcommon/deskview/ideskview.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

class CDeskViewDouble final : public IDeskView {
public:
    bool Init(LogCallback_t logCallback) override {
        if (logCallback)
            m_log = std::move(logCallback);
        // LUMETRA_DESKVIEW_DOUBLE_REFUSE set to 1 makes the library fail to start.
        const char* pchRefuse = std::getenv("LUMETRA_DESKVIEW_DOUBLE_REFUSE");
        const bool bRefused = pchRefuse && std::string_view(pchRefuse) == "1";
        Record(bRefused ? "Init refused" : "Init");
        m_bRunning = !bRefused;
        return !bRefused;
    }

    void Shutdown() override {
        if (std::exchange(m_bRunning, false))
            Record("Shutdown");
    }

    void OnDeviceChange() override { Record("OnDeviceChange"); }
    void OnRawMouseMove(int32_t, int32_t) override { Record("OnRawMouseMove"); }
    void EnableRawMouseChecks() override { Record("EnableRawMouseChecks"); }
    bool IsInjectedInput(uint32_t unExtraInformation) override {
        return unExtraInformation == kInjectedInputMark;
    }

private:
    void Record(std::string_view svCall) const {
        if (m_log)
            m_log(LogLevel_Info, ("[" LIBRARY_NAME "] " + std::string(svCall) + "\n").c_str(),
                  nullptr);
    }

    LogCallback_t m_log;
    bool m_bRunning = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) IDeskView* GetDeskViewImpl() {
    static CDeskViewDouble s_deskView;
    return &s_deskView;
}
