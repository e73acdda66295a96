#include "support/childprocess.h"
#include "support/figure.h"
#include "support/gpu/virtualdesktop.h"
#include "support/system/serverconnection.h"
#include "tandril/tandril_api.h"
#include "webshell/renderer/bridgebrowser.h"

#include <stdexcept>

using namespace support;
using namespace vr;

// Calls of the bridge from a page, in the page's own web process, against the same loop calling a
// function of the page's own script that makes a like answer.

namespace {

constexpr int k_nCalls = 2'000;

/// A system on the simulated headset, and a page of the web interface's origin whose process
/// has the bridge.
class CBridgeBench {
public:
    explicit CBridgeBench(CPrivateFolders& folders) : m_desktop(folders) {
        if (VR_Init(VRApplication_Overlay))
            throw std::runtime_error("The system does not start");
        m_pBrowser = std::make_unique<CBridgeBrowser>();
        if (!m_pBrowser->OpenPage("/index.html") ||
            m_pBrowser->RunUntil("return typeof ZAZAVO.GetPose", "\"function\"") != "\"function\"")
            throw std::runtime_error("The page has no bridge");
    }
    ~CBridgeBench() {
        m_pBrowser.reset();
        VR_ShutdownInternal();
    }

    /// Each call of the function runs the loop body k_nCalls times in the page, with `i` the count.
    std::function<void()> Loop(const std::string& sBody) {
        const std::string sScript =
            "for (let i = 0; i < " + std::to_string(k_nCalls) + "; ++i) { " + sBody + " } return 0";
        return [this, sScript] {
            if (const std::string sAnswer = m_pBrowser->Run(sScript); sAnswer != "0")
                throw std::runtime_error("The loop failed: " + sAnswer);
        };
    }

    void Prepare(const std::string& sBody) {
        if (const std::string sAnswer = m_pBrowser->Run(sBody + "; return 0"); sAnswer != "0")
            throw std::runtime_error("The page was not prepared: " + sAnswer);
    }

    bench::Measurement_t Compare(const std::string& sBridgeCall, const std::string& sScriptCall,
                                 const std::string& sName) {
        bench::Measurement_t measurement =
            bench::CompareTimes(Loop(sBridgeCall), Loop(sScriptCall), k_nCalls);
        measurement.details.push_back(
            {sName + "_calls_per_second", 1e9 / std::max(measurement.flMeasured, 1.0)});
        return measurement;
    }

private:
    const CChildProcess m_serverProcess = StartProgram({RuntimePath("bin/linux64/trackhub")});
    const CServerConnection m_server; ///< Keeps it from ending as idle.
    CVirtualDesktop m_desktop;
    std::unique_ptr<CBridgeBrowser> m_pBrowser;
};

} // namespace

/// The head's pose, as a page reads it each frame.
BENCH_FIGURE(bridge_get_pose_vs_script_call, 40) {
    CBridgeBench bench(folders);
    bench.Prepare("window.pose = (device, origin) => ({bPoseIsValid: device === 0 && origin === 1, "
                  "mDeviceToAbsoluteTracking: {translation: {x: 0, y: 1.6, z: 0}}})");
    return bench.Compare("ZAZAVO.GetPose(0, 1);", "window.pose(0, 1);", "bridge_get_pose");
}

/// A page's tree, changed in every call, so that each one goes to the compositor.
BENCH_FIGURE(bridge_update_scene_graph_vs_script_call, 40) {
    CBridgeBench bench(folders);
    bench.Prepare("window.trees = [0, 1].map(n => JSON.stringify({type: 'transform', properties: "
                  "{sgid: 1, translation: [n, 1, -2]}, children: [{type: 'panel', properties: "
                  "{sgid: 2, key: 'bench.page', width: 1}}]})); "
                  "window.sent = []; window.send = (tree, retired) => { "
                  "window.sent[0] = JSON.parse(tree); window.sent[1] = retired; }");
    return bench.Compare("ZAZAVO.UpdateSceneGraph(window.trees[i % 2], []);",
                         "window.send(window.trees[i % 2], []);", "bridge_update_scene_graph");
}

/// The keyboard's first suggestions, before anything is typed.
BENCH_FIGURE(bridge_get_suggestions_empty_vs_script_call, 100) {
    CBridgeBench bench(folders);
    bench.Prepare("ZAZAVO.VRKeyboard.LoadSuggestionsForLanguage('en'); "
                  "window.first = ZAZAVO.VRKeyboard.GetSuggestions('', 3); "
                  "if (!window.first || window.first.length !== 3) throw new Error('no words'); "
                  "window.suggest = (text, count) => window.first.slice(0, count)");
    return bench.Compare("ZAZAVO.VRKeyboard.GetSuggestions('', 3);", "window.suggest('', 3);",
                         "bridge_get_suggestions_empty");
}
