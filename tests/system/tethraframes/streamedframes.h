#pragma once

// A scene application whose frames the compositor hands to the streaming driver, which encodes
// them for the standalone headset program: server, compositor, application and headset, each a
// process of its own.

#include "support/sceneapp/sceneapp.h"
#include "support/tethra/tethrasystem.h"

#include "tandril/tandril_api.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <optional>

namespace support {

class StreamedFrames : public TethraSystem {
protected:
    StreamedFrames() : TethraSystem("mid") { UseGpuOf("10de"); }
    ~StreamedFrames() override {
        m_app.reset();
        vr::VR_ShutdownInternal();
    }

    /// The headset streams in with its statics, its tracking at 30 Hz and the commands given,
    /// then an application draws eye pictures of that size for it once the server offers the
    /// headset.
    void StartStreaming(Arguments headsetCommands = {}, int nEyeSize = 256) {
        StartTethra();
        m_headset.emplace(StartHeadset());
        ASSERT_TRUE(m_headset->Ready());
        ASSERT_EQ(m_headset->Run("statics"), "ok");
        ASSERT_EQ(m_headset->Run("rate 30"), "ok");
        for (const std::string& sCommand : headsetCommands)
            ASSERT_EQ(m_headset->Run(sCommand), "ok") << sCommand;
        ASSERT_TRUE(WaitFor([] {
            const vr::EVRInitError eError = vr::VR_Init(vr::VRApplication_Background);
            return eError == vr::VRInitError_None;
        }));
        vr::VR_ShutdownInternal();
        const std::string sSize = std::to_string(nEyeSize);
        m_app.emplace(Arguments{"api gpu", "validation off", "size " + sSize + " " + sSize});
    }

    CHeadsetProgram& Headset() { return *m_headset; }

    /// How often the server's log holds the text.
    size_t CountInServerLog(std::string_view svText) const {
        const std::string sLog = ReadFile(LogPath("trackhub.txt"));
        size_t unCount = 0;
        for (size_t unAt = sLog.find(svText); unAt != std::string::npos;
             unAt = sLog.find(svText, unAt + 1))
            ++unCount;
        return unCount;
    }

    /// The headset decoder's counts and last picture.
    Json::Value Video() {
        const std::string sReply = m_headset->Run("video");
        Json::Value video;
        if (sReply.starts_with("ok "))
            (void)Json_ParseString(sReply.substr(3), video);
        return video;
    }

    /// Until the decoder has decoded that many pictures more than it had.
    [[nodiscard]] bool WaitForDecoded(unsigned unMore) {
        const unsigned unBefore = JsonMember(Video(), "decoded").asUInt();
        return WaitFor(
            [&] { return JsonMember(Video(), "decoded").asUInt() >= unBefore + unMore; });
    }

    /// Until a frame that starts a stream (parameter sets, then an IDR picture) is decoded
    /// beyond the count given; its frame number.
    std::optional<int> WaitForKeyFrame(unsigned unKeysBefore) {
        Json::Value video;
        if (!WaitFor([&] {
                video = Video();
                return JsonMember(video, "keys").asUInt() > unKeysBefore;
            }))
            return std::nullopt;
        return JsonMember(video, "lastkey").asInt();
    }

private:
    std::optional<CHeadsetProgram> m_headset;
    std::optional<CSceneApp> m_app;
};

} // namespace support
