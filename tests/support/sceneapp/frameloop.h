/*
 * Puts a small null-driver panel, the compositor and the scene application together, and lets a
 * test wait for what they show or publish. The settings are written by the constructor and by
 * UseOutput. StartApplication then starts the programs and opens the compositor's shared state, so
 * the waits on state, timings and fresh frames belong after it. Each wait polls until its
 * condition holds or its time runs out, and returns which of the two it was.
 */
#pragma once

#include "support/gpu/gpulog.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "vrcommon/sharedstate/compositorstate.h"

namespace support {

/// A small, slow panel, which a loaded machine can keep up with.
class FrameLoop : public RunningSystem {
protected:
    FrameLoop() {
        SetSetting("driver_null", "displayWidth", 640);
        SetSetting("driver_null", "displayHeight", 360);
        SetSetting("lumetra", "preferredRefreshRate", 72);
    }
    ~FrameLoop() override {
        // The application is ended before the log is read, so that validation messages about its
        // last frames can be found too. Vulkan's validation ids begin with "VUID".
        m_app.reset();
        EXPECT_EQ(ReadFile(LogPath("scenemixer.txt")).find("VUID"), std::string::npos);
    }

    void StartApplication(Arguments commands = {}) {
        // A further call keeps the running compositor and replaces only the application.
        if (!m_compositor)
            m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
        // A failed ASSERT leaves this method alone: the later steps are skipped, but the calling
        // test goes on.
        ASSERT_TRUE(WaitForCompositorLog("Compositor render thread started"));
        m_app.emplace(std::move(commands));
        ASSERT_TRUE(m_state.Init());
        ASSERT_TRUE(WaitForEyes(k_red, k_green, GetDesktop()));
    }

    /// For the output "window", which is shown on a desktop of the test's own.
    void UseOutput(const char* pchOutput) {
        SetSetting("driver_null", "output", pchOutput);
        SetSetting("driver_null", "showPanel", false);
        if (std::string_view(pchOutput) == "window")
            m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
    }
    const CVirtualDesktop* GetDesktop() const { return m_desktop ? &*m_desktop : nullptr; }

    template <class Condition>
    [[nodiscard]] bool WaitForState(Condition condition, os::CDeadline deadline = k_patience) {
        // The lock is a temporary that lives until the condition has returned, so the condition
        // must not keep a reference to the state.
        return WaitFor([&] { return condition(*m_state.Lock()); }, deadline);
    }

    /// Until a frame is published that the condition holds for.
    template <class Condition>
    [[nodiscard]] bool WaitForTiming(Condition condition) {
        return WaitForState([&](const CompositorSharedState_t& state) {
            return condition(state.frameTimings.local.Read(state.frameTimings.local.unNewestIndex));
        });
    }

    /// Until the panel shows a frame that the application has yet to draw.
    [[nodiscard]] bool WaitForFreshFrame(os::CDeadline deadline = k_patience) {
        const uint32_t unFrames = m_app->GetStatus().unFrames;
        return WaitForHeadsetPicture(
                   [&](const HeadsetPicture_t& picture) {
                       // With 100 frames counted at the call, the picture has to show number 106
                       // or a later one.
                       return ReadFrameNumber(picture) > unFrames + 5;
                   },
                   nullptr, deadline)
            .has_value();
    }

    [[nodiscard]] bool WaitForCompositorLog(std::string_view svText) const {
        return WaitForLog("scenemixer.txt", svText);
    }

    std::string RunTool(Arguments arguments) {
        arguments.insert(arguments.begin(), RuntimePath("bin/linux64/hubctl"));
        return StartProgram(std::move(arguments)).ReadAll();
    }

    // Members are destroyed from the last to the first: the compositor ends before the desktop
    // goes, and this log outlives both.
    const CGpuLog m_validation;
    std::optional<CVirtualDesktop> m_desktop;
    CReadOnlySharedBlock<CompositorSharedState_t> m_state;
    std::optional<CChildProcess> m_compositor;
    std::optional<CSceneApp> m_app;
};

} // namespace support
