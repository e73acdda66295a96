// The scene application of the system tests. support/sceneapp/sceneapp.h lists its commands.

#include "support/childprocess.h"
#include "support/gpu/gpulog.h"
#include "support/sceneapp/headoverlay.h"
#include "support/sceneapp/program/scene.h"
#include "tandril/tandril_api.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

using namespace vr;

namespace {

void Answer(const std::string& sText) {
    support::TellParent("= " + sText);
}

/// The lines of the standard input, of which "quit" is the last.
class CCommandReader {
public:
    // Reading has a thread of its own, so that waiting for input does not hold up the frames. The
    // detached thread goes on using this object, which therefore has to outlive it.
    CCommandReader() {
        std::thread([this] {
            while (const std::optional<std::string> sLine = support::HearParent())
                Add(*sLine);
            // The end of the input counts as "quit", so the application does not run on once
            // nobody can command it.
            Add("quit");
        }).detach();
    }

    /// Waits for a line while there is none, for at most the time-out when one is given.
    std::optional<std::string> Take(bool bWait, std::optional<std::chrono::milliseconds> timeout) {
        std::unique_lock lock(m_mutex);
        // Without bWait this is true at once, so neither wait blocks and an empty queue gives
        // nothing. With bWait and a time-out, nothing means that the time ran out.
        const auto isReady = [&] { return !bWait || !m_lines.empty(); };
        if (timeout)
            m_added.wait_for(lock, *timeout, isReady);
        else
            m_added.wait(lock, isReady);
        if (m_lines.empty())
            return std::nullopt;
        std::string sLine = std::move(m_lines.front());
        m_lines.pop_front();
        return sLine;
    }

private:
    void Add(const std::string& sLine) {
        const std::scoped_lock lock(m_mutex);
        m_lines.push_back(sLine);
        m_added.notify_one();
    }

    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<std::string> m_lines;
};

// Takes the next word as a T. A missing or malformed word fails the Require, so that a command
// does not go on with a zero in its place.
template <class T>
T Read(std::istream& words) {
    T value{};
    Require(static_cast<bool>(words >> value), "such argument");
    return value;
}

// Keeps what the commands set and draws the frames from it. Connect divides its life: before it,
// commands can only fill in fields, and after it there is a runtime and a painter to act on. The
// destructor's body runs before the members are destroyed, so the painter still exists while the
// runtime shuts down.
class CApplication {
public:
    /// The runtime holds objects of the painter's device until it is shut down.
    ~CApplication() { VR_ShutdownInternal(); }

    std::string Obey(const std::string& sLine);
    void Connect();
    void Run(CCommandReader& commands);

private:
    bool Configure(const std::string& sCommand, std::istream& words);
    bool ChangeScene(const std::string& sCommand, std::istream& words);
    std::unique_ptr<IPainter> CreatePainter() const;
    Texture_t Paint(EVREye eEye);
    EVROverlayError ShowOverlay(const std::string& sKey, float flRight);
    void RunFrame(bool bLeftOnly = false);
    bool HasBeenToldToQuit();

    std::string m_sApi = "vulkan";
    EVRApplicationType m_eType = VRApplication_Scene;
    bool m_bValidate = true;
    std::string m_sVulkanLayer; ///< Under a Vulkan application, where named.
    bool m_bHandoff = true;
    bool m_bObeysQuit = false; ///< Polls events, and ends at a quit event.
    bool m_bPaused = false;
    uint32_t m_unSleepMs = 0;
    /// Every this many frames, one sleeps this much longer.
    uint32_t m_unStallEvery = 0;
    uint32_t m_unStallMs = 0;

    // Declared before the painter, and so destroyed after it.
    std::optional<support::CGpuLog> m_gpuLog;
    std::unique_ptr<IPainter> m_pPainter;
    CanvasSize_t m_paintedSize;
    Scene_t m_scene;

    uint32_t m_unFrames = 0;
    ESceneMixerError m_eWaitResult = SceneMixerError_None;
    ESceneMixerError m_eSubmitResult = SceneMixerError_None;
};

// Returns false for a command it does not know, without taking a word, so that Obey can pass the
// same stream on to ChangeScene. The values of "api", "type", "validation" and "layer" are used by
// Connect alone and change nothing after it; the others act on the running loop.
bool CApplication::Configure(const std::string& sCommand, std::istream& words) {
    if (sCommand == "api")
        m_sApi = Read<std::string>(words);
    else if (sCommand == "type")
        m_eType = EVRApplicationType(Read<int>(words));
    else if (sCommand == "validation")
        m_bValidate = Read<std::string>(words) == "on";
    else if (sCommand == "layer")
        m_sVulkanLayer = Read<std::string>(words);
    else if (sCommand == "handoff")
        m_bHandoff = Read<std::string>(words) == "on";
    else if (sCommand == "events")
        m_bObeysQuit = Read<std::string>(words) == "on";
    else if (sCommand == "sleep")
        m_unSleepMs = Read<uint32_t>(words);
    else if (sCommand == "stall") {
        m_unStallEvery = Read<uint32_t>(words);
        m_unStallMs = Read<uint32_t>(words);
    } else if (sCommand == "pause" || sCommand == "resume")
        m_bPaused = sCommand == "pause";
    else
        return false;
    return true;
}

// Changes only the description of the scene, which the next Paint turns into a picture. Like
// Configure, it returns false for a command it does not know.
bool CApplication::ChangeScene(const std::string& sCommand, std::istream& words) {
    using enum Scene_t::EPattern;
    if (sCommand == "pattern") {
        const auto sName = Read<std::string>(words);
        // Checked first, because the choice below takes every other name for "panned".
        Require(sName == "number" || sName == "grid" || sName == "plain" || sName == "panned",
                "such pattern");
        m_scene.ePattern = sName == "number"  ? Number
                           : sName == "grid"  ? Grid
                           : sName == "plain" ? Plain
                                              : Panned;
        if (m_scene.ePattern == Panned) {
            m_scene.flPanX = Read<double>(words);
            m_scene.flPanY = Read<double>(words);
        }
    } else if (sCommand == "colors") {
        // Read as an int, because a stream reads a uint8_t as a single character: "255" would give
        // the character '2'.
        const auto next = [&] { return static_cast<uint8_t>(Read<int>(words)); };
        for (support::Rgba_t& color : m_scene.colors)
            color = {next(), next(), next(), 255};
    } else if (sCommand == "size") {
        m_scene.size.unWidth = Read<uint32_t>(words);
        m_scene.size.unHeight = Read<uint32_t>(words);
    } else if (sCommand == "samples") {
        m_scene.size.unSamples = Read<uint32_t>(words);
    } else if (sCommand == "bounds") {
        // A braced list is evaluated from left to right, so the four words keep their order; the
        // arguments of a function call would not promise that.
        m_scene.bounds = {Read<float>(words), Read<float>(words), Read<float>(words),
                          Read<float>(words)};
    } else if (sCommand == "load") {
        m_scene.unLoad = Read<uint32_t>(words);
    } else {
        return false;
    }
    return true;
}

// Carries out one line and returns the text of its answer. Settings and scene changes are tried
// first, as they work at any time. What remains needs the runtime and the painter, and fails
// before Connect has made them.
std::string CApplication::Obey(const std::string& sLine) {
    std::istringstream words(sLine);
    const auto sCommand = Read<std::string>(words);
    if (Configure(sCommand, words) || ChangeScene(sCommand, words))
        return "ok";

    Require(m_pPainter != nullptr, "such command at the start");
    if (sCommand == "status") {
        // After 120 frames without an error this is "120 0 0": the frames, then the results of the
        // latest wait and the latest submission.
        return std::to_string(m_unFrames) + " " + std::to_string(m_eWaitResult) + " " +
               std::to_string(m_eSubmitResult);
    }
    if (sCommand == "skybox") {
        const Texture_t texture = Paint(Eye_Left);
        return std::to_string(SceneMixer()->SetSkyboxOverride(&texture, 1));
    }
    if (sCommand == "stage") {
        const auto sPath = Read<std::string>(words);
        return std::to_string(SceneMixer()->SetStageOverride(sPath.c_str(), nullptr, nullptr, 0));
    }
    if (sCommand == "overlay") {
        const auto sKey = Read<std::string>(words);
        return std::to_string(ShowOverlay(sKey, Read<float>(words)));
    }
    if (sCommand == "screenshot") {
        const auto sPreview = Read<std::string>(words), sStereo = Read<std::string>(words);
        Require(VRScreenshots(), "screenshot interface");
        ScreenshotHandle_t unHandle = 0;
        return std::to_string(
            VRScreenshots()->TakeStereoScreenshot(&unHandle, sPreview.c_str(), sStereo.c_str()));
    }
    // A word that no branch above knew ends up here and fails.
    Require(sCommand == "step" || sCommand == "halfstep", "such command");
    RunFrame(sCommand == "halfstep");
    // Pausing keeps the loop from drawing another frame after the half one, so a test can look at
    // the state with the left eye alone submitted. A "resume" lets the loop go on.
    m_bPaused |= sCommand == "halfstep";
    return "ok";
}

std::unique_ptr<IPainter> CApplication::CreatePainter() const {
    if (m_sApi == "gpu")
        return CreateGpuPainter();
    if (m_sApi == "egl")
        return CreateEglPainter();
    if (m_sApi == "glx")
        return CreateGlxPainter();
    // Any other name is refused here. The validation switch and the layer are passed to the Vulkan
    // painter alone.
    Require(m_sApi == "vulkan", "such graphics interface");
    return CreateVulkanPainter(m_bValidate, m_sVulkanLayer);
}

void CApplication::Connect() {
    if (m_bValidate)
        m_gpuLog.emplace();
    EVRInitError eError = VR_Init(m_eType);
    // Asking for the mixer now makes its absence an error of the start, reported by its symbol,
    // and not a surprise in the first frame.
    if (!eError)
        VR_GetGenericInterface(ISceneMixer_Version, &eError);
    if (eError)
        throw std::runtime_error(VR_GetVRInitErrorAsSymbol(eError));

    // A width of 0 means that no "size" command came before, so the runtime's recommended size is
    // used.
    if (m_scene.size.unWidth == 0)
        VRSystem()->GetRecommendedRenderTargetSize(&m_scene.size.unWidth, &m_scene.size.unHeight);
    m_pPainter = CreatePainter();
}

Texture_t CApplication::Paint(EVREye eEye) {
    // The exchange stores the new size and yields the former one, so the pictures are made anew
    // only when the size has changed. Frames, skybox and overlays all paint through here, and a
    // later Paint for the same eye draws over the picture.
    if (std::exchange(m_paintedSize, m_scene.size) != m_scene.size)
        m_pPainter->Resize(m_scene.size);
    return m_pPainter->Paint(eEye, m_scene.GetPatches(eEye, m_unFrames));
}

EVROverlayError CApplication::ShowOverlay(const std::string& sKey, float flRight) {
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    // An overlay that already has this key is used again, so repeating the command gives it a new
    // picture and place.
    if (VROverlay()->FindOverlay(sKey.c_str(), &ulOverlay) != VROverlayError_None) {
        if (const EVROverlayError eError =
                VROverlay()->CreateOverlay(sKey.c_str(), sKey.c_str(), &ulOverlay))
            return eError;
    }
    const Texture_t texture = Paint(Eye_Left);
    // No rotation, flRight metres to the right and 2 metres ahead, since forward is -z.
    const HmdMatrix34_t xfAhead{{{1, 0, 0, flRight}, {0, 1, 0, 0}, {0, 0, 1, -2}}};
    if (const EVROverlayError eError = VROverlay()->SetOverlayTexture(ulOverlay, &texture))
        return eError;
    return support::ShowRelativeToTheHead(ulOverlay, 0.4f, xfAhead);
}

void CApplication::RunFrame(bool bLeftOnly) {
    ISceneMixer& mixer = *SceneMixer();
    TrackedDevicePose_t head;
    m_eWaitResult = mixer.WaitGetPoses(&head, 1, nullptr, 0);
    // Counted before painting, so the first frame is painted with number 1.
    ++m_unFrames;
    // After "stall 90 50", frames 90, 180 and so on sleep 50 ms longer. The test for 0 comes first
    // because a remainder by 0 is undefined.
    const bool bStall = m_unStallEvery > 0 && m_unFrames % m_unStallEvery == 0;
    os::SleepFor(std::chrono::milliseconds(m_unSleepMs + (bStall ? m_unStallMs : 0)));

    // Both eyes are painted before either is submitted, even when only the left one will be.
    const Texture_t left = Paint(Eye_Left), right = Paint(Eye_Right);
    const EVRSubmitFlags eFlags = m_pPainter->GetSubmitFlags();
    m_eSubmitResult = mixer.Submit(Eye_Left, &left, &m_scene.bounds, eFlags);
    // Returning here also keeps the left eye's error for "status", which the right eye's result
    // would replace.
    if (bLeftOnly || m_eSubmitResult)
        return;
    m_eSubmitResult = mixer.Submit(Eye_Right, &right, &m_scene.bounds, eFlags);
    if (m_bHandoff)
        mixer.PostPresentHandoff();
}

bool CApplication::HasBeenToldToQuit() {
    bool bQuit = false;
    // Empties the whole queue without stopping at a quit event, so that several of them get one
    // acknowledgement.
    for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));)
        bQuit |= event.eType == VREvent_Quit;
    if (bQuit)
        VRSystem()->AcknowledgeQuit_Exiting();
    return bQuit;
}

void CApplication::Run(CCommandReader& commands) {
    // A paused application that obeys quit events still looks for them now and then.
    constexpr std::chrono::milliseconds k_eventInterval{10};
    for (;;) {
        // Take blocks only while paused: for up to 10 ms if quit events are obeyed, otherwise
        // until a line arrives. A running application gets a waiting line or nothing at once, and
        // goes on to its frame. At most one command is obeyed per round, always between two
        // frames.
        const auto timeout = m_bObeysQuit ? std::optional(k_eventInterval) : std::nullopt;
        if (const std::optional<std::string> sLine = commands.Take(m_bPaused, timeout)) {
            if (*sLine == "quit")
                return;
            Answer(Obey(*sLine));
        }
        if (m_bObeysQuit && HasBeenToldToQuit())
            return;
        if (!m_bPaused)
            RunFrame();
    }
}

} // namespace

// The try block encloses the whole body, so the application is already destroyed, and the runtime
// shut down, when the handler sends its answer.
int main(int argc, char** argv) try {
    // Its thread reads on until the process ends.
    static CCommandReader& s_commands = *new CCommandReader;

    CApplication application;
    // Arguments are commands too, one per argument, such as "api egl". They are obeyed before
    // Connect, which is when the choice of interface still counts, and their answers are dropped.
    for (const char* pchCommand : std::span(argv + 1, argc - 1))
        application.Obey(pchCommand);
    application.Connect();
    // Sent only once the runtime and the painter exist, so commands that need them can follow it.
    Answer("ready");
    application.Run(s_commands);
    return 0;
} catch (const std::exception& failure) {
    Answer(std::string("error: ") + failure.what());
    return 1;
}
