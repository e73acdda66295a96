#include "uploadfloor.h"

#include "support/figure.h"
#include "support/gpu/virtualdesktop.h"
#include "support/processes.h"
#include "support/system/reservedport.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/webhelperstate.h"
#include "vrcore/json.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace support;
using namespace std::chrono_literals;

namespace {

constexpr int k_nPaintRounds = 15;
constexpr int k_nIdleRounds = 3;
/// An idle web process collects its page's script heap about every 30 s, the web helper's views
/// and the bare ones alike: some 12 ms of its processor time at once, more than its idle wakes
/// take in those 30 s. A round spans one such period, so that each holds one collection of each
/// page on both sides, wherever the collections fall.
constexpr os::Duration k_idleRound = 30s;
constexpr os::Duration k_settle = 3s;

/// The views that the web helper preloads, as resources/webhelperoverlays.json lists them: the
/// idle web helper holds at least these.
constexpr std::array k_pchPreloadedViews = {"dashboard", "keyboard", "toast_renderer"};

/// A view that the idle web helper holds: the file of its page and its size in pixels.
struct OpenView_t {
    std::string sName;
    std::string sPage;
    int nWidth = 0;
    int nHeight = 0;
};

/// The view of that name as the runtime's overlay list configures it.
OpenView_t ReadViewEntry(const std::string& sName) {
    Json::Value list;
    if (Json_ReadFile(RuntimePath("resources/webhelperoverlays.json"), list) != JsonResult_Ok ||
        !list.isObject() || !JsonHasMember(list, sName))
        throw std::runtime_error("The overlay list has no view " + sName);
    const Json::Value& entry = JsonMember(list, sName);
    const Json::Value& size = JsonMember(entry, "pixel_size");
    if (!size.isArray() || size.size() != 2 || !JsonElement(size, 0).isIntegral() ||
        !JsonElement(size, 1).isIntegral())
        throw std::runtime_error("The view " + sName + " has no pixel size");
    return {.sName = sName,
            .sPage = RuntimePath("resources/web" + JsonGetString(entry, "url")),
            .nWidth = JsonElement(size, 0).asInt(),
            .nHeight = JsonElement(size, 1).asInt()};
}

/// The process and all that it started, and what they started in turn.
std::set<uint32_t> GetProcessTree(uint32_t unRoot) {
    std::map<uint32_t, std::vector<uint32_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string sStat;
        if (!std::getline(stat, sStat))
            continue;
        // pid (comm) state ppid ...; the name may hold blanks, but not ") ".
        const size_t unNameEnd = sStat.rfind(") ");
        if (unNameEnd == std::string::npos)
            continue;
        std::istringstream rest(sStat.substr(unNameEnd + 2));
        char chState = 0;
        uint32_t unParent = 0;
        rest >> chState >> unParent;
        if (chState != 'Z')
            children[unParent].push_back(static_cast<uint32_t>(std::stoul(sStat)));
    }
    std::set<uint32_t> tree;
    std::vector<uint32_t> pending = {unRoot};
    while (!pending.empty()) {
        const uint32_t unProcess = pending.back();
        pending.pop_back();
        if (tree.insert(unProcess).second)
            pending.insert(pending.end(), children[unProcess].begin(), children[unProcess].end());
    }
    return tree;
}

/// Processor seconds of the processes; one that has gone counts for nothing.
double GetProcessorSecondsOf(const std::set<uint32_t>& processes) {
    double flSeconds = 0;
    for (const uint32_t unProcess : processes) {
        try {
            flSeconds += bench::GetProcessorSeconds(unProcess);
        } catch (const std::runtime_error&) {
        }
    }
    return flSeconds;
}

/// A running system on the simulated headset, a desktop of its own, its web helper with the
/// preloaded views, and this process as a client that reads the overlays.
class CWebHelperSystem {
public:
    explicit CWebHelperSystem(CPrivateFolders& folders) : m_folders(folders), m_desktop(folders) {
        Json::Value settings;
        settings["lumetra"]["webInterfacePort"] = Json::UInt(m_port.Get());
        Json_WriteFile(folders.ConfigPath("overwrite.vrsettings"), settings);
        m_server.emplace(StartProgram({RuntimePath("bin/linux64/trackhub")}));
        m_connection.emplace([this] { return m_server->HasExited(); });
        if (vr::VR_Init(vr::VRApplication_Background) != vr::VRInitError_None)
            throw std::runtime_error("The system did not start");
        InitInterfaceContext(
            [](const char* pchVersion) { return vr::VR_GetGenericInterface(pchVersion, nullptr); },
            false);
        m_pOverlay = static_cast<vr::IVROverlay*>(
            vr::VR_GetGenericInterface(vr::IVROverlay_Version, nullptr));
        if (!m_pOverlay)
            throw std::runtime_error("No overlays");
        if (m_mailbox.Register("bench/webhelper") != vr::VRMailboxError_None)
            throw std::runtime_error("No mailbox");
        m_webShell.emplace(StartProgram({RuntimePath("bin/webshell/linux64/webshell")}));
        for (const char* pchName : k_pchPreloadedViews) {
            if (!WaitFor([&] { return IsLoaded(pchName); }, 60s))
                throw std::runtime_error(std::string("The view ") + pchName + " did not load");
        }
        os::SleepFor(k_settle);
    }

    /// The views that the web helper holds, each loaded: the preloaded ones, and those that the
    /// running system's mailbox messages started.
    std::vector<OpenView_t> GetOpenViews() const {
        CReadOnlySharedBlock<VRWebHelperState_t> rows;
        if (!rows.Init())
            throw std::runtime_error("The web helper has no rows");
        std::vector<std::string> names;
        {
            const auto state = rows.Lock();
            for (uint32_t unRow = 0; unRow < state->RowCount(); ++unRow) {
                const auto& rchName = state->rows[unRow].rchName;
                names.emplace_back(rchName.data(), strnlen(rchName.data(), rchName.size()));
            }
        }
        std::vector<OpenView_t> views;
        for (const std::string& sName : names) {
            if (!WaitFor([&] { return IsLoaded(sName); }, 60s))
                throw std::runtime_error("The view " + sName + " did not load");
            views.push_back(ReadViewEntry(sName));
        }
        return views;
    }
    ~CWebHelperSystem() {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        vr::VR_ShutdownInternal();
    }

    uint32_t WebShellId() const { return m_webShell->Id(); }
    vr::IVROverlay& Overlay() const { return *m_pOverlay; }

    /// Serves the folder below the web interface's root while this lives.
    void ServeFolder(const std::string& sFolder) {
        m_folderServer.emplace(StartChild("ServeFolder", {sFolder}));
        if (m_folderServer->ReadLine() != "served")
            throw std::runtime_error("The folder is not served");
    }

    void SendToWebShell(const Json::Value& message) { Send("webshell/main", message); }
    void Send(const std::string& sMailbox, const Json::Value& message) {
        if (m_mailbox.SendJsonMessage(sMailbox, message) != vr::VRMailboxError_None)
            throw std::runtime_error("No mailbox " + sMailbox);
    }

    /// Its page has its bridge: the main frame's document has come, whether the page was found
    /// or not.
    bool IsLoaded(const std::string& sName) const {
        return ReadFile(m_folders.LogPath("webshell_" + sName + ".txt"))
                   .find("Creating VRHML JS object") != std::string::npos;
    }

private:
    CPrivateFolders& m_folders;
    CVirtualDesktop m_desktop;
    CReservedPort m_port;
    std::optional<CChildProcess> m_server;
    std::optional<CServerConnection> m_connection; ///< Keeps it from ending as idle.
    vr::IVROverlay* m_pOverlay = nullptr;
    CVRMailbox m_mailbox;
    std::optional<CChildProcess> m_webShell;
    std::optional<CChildProcess> m_folderServer;
};

/// Has the web interface serve the folder while the parent lives: a connection of its own, since
/// the server keeps one connection a process.
CHILD_PROCESS(ServeFolder) {
    return support::ServeWebRootUntilParentEnds(arguments.at(0));
}

/// Two colours that read the same whichever of red and blue a texture's format puts first.
constexpr std::array<std::array<uint8_t, 4>, 2> k_colours = {std::array<uint8_t, 4>{0, 255, 0, 255},
                                                             {255, 0, 255, 255}};
constexpr std::array<uint8_t, 4> k_ready = {255, 255, 255, 255};

/// A page that turns white once its mailbox is registered, then takes the colour of each message.
constexpr char k_pchPaintPage[] = R"html(<!doctype html>
<html><head><title>paint</title></head>
<body style="margin: 0; background: transparent"><script>
const socket = new WebSocket(`ws://${location.host}/bench`);
socket.onopen = () => socket.send(JSON.stringify({type: "mailbox_register", name: "bench/paint"}));
socket.onmessage = (event) => {
    const frame = JSON.parse(event.data);
    if (frame.type === "mailbox_registered")
        document.body.style.background = "rgb(255, 255, 255)";
    else if (frame.type === "mailbox_message")
        document.body.style.background = frame.message.colour;
};
</script></body></html>
)html";

/// Reads the overlay's texture and compares one pixel in its middle.
class COverlayReader {
public:
    COverlayReader(vr::IVROverlay& overlay, vr::VROverlayHandle_t ulOverlay, int nWidth,
                   int nHeight)
        : m_overlay(overlay), m_ulOverlay(ulOverlay), m_nWidth(nWidth), m_nHeight(nHeight),
          m_pixels(static_cast<size_t>(nWidth) * nHeight * 4) {}

    bool Holds(const std::array<uint8_t, 4>& colour) {
        uint32_t unWidth = 0, unHeight = 0;
        if (m_overlay.GetOverlayImageData(m_ulOverlay, m_pixels.data(),
                                          static_cast<uint32_t>(m_pixels.size()), &unWidth,
                                          &unHeight) != vr::VROverlayError_None ||
            unWidth != static_cast<uint32_t>(m_nWidth) ||
            unHeight != static_cast<uint32_t>(m_nHeight))
            return false;
        const size_t unMiddle = (static_cast<size_t>(m_nHeight / 2) * m_nWidth + m_nWidth / 2) * 4;
        return std::equal(colour.begin(), colour.end(), m_pixels.begin() + unMiddle);
    }

private:
    vr::IVROverlay& m_overlay;
    vr::VROverlayHandle_t m_ulOverlay;
    int m_nWidth, m_nHeight;
    std::vector<uint8_t> m_pixels;
};

/// From a mailbox message that changes the colour of a whole page, shown by the web helper on an
/// overlay of that size, to the overlay's texture holding it, read by this process.
bench::Measurement_t MeasureWebHelperPaint(CPrivateFolders& folders, int nWidth, int nHeight) {
    CWebHelperSystem system(folders);
    WriteFile(folders.TempPath("pages/benchpaint/index.html"), k_pchPaintPage);
    system.ServeFolder(folders.TempPath("pages"));

    Json::Value create;
    create["type"] = "create_overlays";
    Json::Value& entry = create["overlays"]["benchpaint"];
    entry["type"] = "overlay";
    entry["url"] = "/benchpaint/index.html";
    entry["overlay_key"] = "bench.paint";
    entry["pixel_size"].append(nWidth);
    entry["pixel_size"].append(nHeight);
    system.SendToWebShell(create);

    vr::VROverlayHandle_t ulOverlay = vr::k_ulOverlayHandleInvalid;
    if (!WaitFor([&] {
            return system.Overlay().FindOverlay("bench.paint", &ulOverlay) ==
                   vr::VROverlayError_None;
        }))
        throw std::runtime_error("The view's overlay was not made");
    COverlayReader reader(system.Overlay(), ulOverlay, nWidth, nHeight);
    if (!WaitFor([&] { return reader.Holds(k_ready); }, 60s))
        throw std::runtime_error("The page never reached the overlay");

    const std::set<uint32_t> painters = GetProcessTree(system.WebShellId());
    int nRound = 0;
    double flProcessorSeconds = 0;
    const auto paint = [&] {
        const std::array<uint8_t, 4>& colour = k_colours[++nRound % 2];
        Json::Value message;
        message["colour"] = "rgb(" + std::to_string(colour[0]) + ", " + std::to_string(colour[1]) +
                            ", " + std::to_string(colour[2]) + ")";
        const double flProcessorBefore = GetProcessorSecondsOf(painters);
        const int64_t nStart = os::GetTicks();
        system.Send("bench/paint", message);
        if (!WaitFor([&] { return reader.Holds(colour); }, 30s))
            throw std::runtime_error("A change never reached the overlay");
        const double flNanoseconds = static_cast<double>(os::GetTicks() - nStart);
        flProcessorSeconds += GetProcessorSecondsOf(painters) - flProcessorBefore;
        return flNanoseconds;
    };
    CUploadFloor upload(nWidth, nHeight);
    bench::Measurement_t measurement = bench::CompareInTurns(
        paint, [&] { return upload.Measure(); }, k_nPaintRounds);
    const std::string sPrefix = "webhelper_paint_" + std::to_string(nHeight);
    measurement.details.push_back(
        {sPrefix + "_cpu_ms_per_frame", flProcessorSeconds * 1e3 / k_nPaintRounds});
    measurement.details.push_back({sPrefix + "_processes", static_cast<double>(painters.size())});
    return measurement;
}

/// The floor of the idle web helper: bare WebKit views of the web helper's open views, of their
/// sizes, each in an off-screen window and holding the same page's files, without the web
/// helper's bridge or painting. The arguments: "waking" or "still", then the page, width and
/// height of each view. Waking, the views wake as often as the idle web helper's must, and do
/// nothing then: the browser process every 100 ms, as its system frame does while the views'
/// input task sleeps, and each web process every 250 ms, as the bridge's resting page frame does.
CHILD_PROCESS(BareViews) {
    const bool bWaking = arguments.at(0) == "waking";
    gtk_init(nullptr, nullptr);
    WebKitWebContext* pContext = webkit_web_context_get_default();
    if (bWaking) {
        webkit_web_context_set_web_extensions_directory(
            pContext,
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "wakingviews")
                .c_str());
        g_timeout_add(
            100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    }
    int nLoading = static_cast<int>(arguments.size() - 1) / 3;
    for (size_t unView = 1; unView + 2 < arguments.size(); unView += 3) {
        GtkWidget* pWindow = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(pWindow), std::stoi(arguments[unView + 1]),
                                    std::stoi(arguments[unView + 2]));
        WebKitWebView* pView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(pContext));
        gtk_container_add(GTK_CONTAINER(pWindow), GTK_WIDGET(pView));
        gtk_widget_show_all(pWindow);
        g_signal_connect(pView, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent eEvent, gpointer pLoading) {
                             if (eEvent == WEBKIT_LOAD_FINISHED &&
                                 --*static_cast<int*>(pLoading) == 0)
                                 TellParent("loaded");
                         }),
                         &nLoading);
        webkit_web_view_load_uri(pView, ("file://" + arguments[unView]).c_str());
    }
    gtk_main();
    return 0;
}

/// Processor time of each process and all it started over one round, in percent of one core;
/// the first process's own share beside it.
struct IdleRound_t {
    std::vector<double> percents;
    double flFirstRootPercent = 0;
};

/// The processes are read over the same round: all of them run idle throughout, so that both
/// sides see the same machine.
IdleRound_t MeasureIdleRound(const std::vector<uint32_t>& roots) {
    std::vector<std::set<uint32_t>> trees;
    std::vector<double> before;
    for (const uint32_t unRoot : roots) {
        trees.push_back(GetProcessTree(unRoot));
        before.push_back(GetProcessorSecondsOf(trees.back()));
    }
    const double flFirstRootBefore = GetProcessorSecondsOf({roots.front()});
    const int64_t nStart = os::GetTicks();
    os::SleepFor(k_idleRound);
    const double flSeconds = static_cast<double>(os::GetTicks() - nStart) / 1e9;
    IdleRound_t round;
    for (size_t unTree = 0; unTree < trees.size(); ++unTree)
        round.percents.push_back((GetProcessorSecondsOf(trees[unTree]) - before[unTree]) /
                                 flSeconds * 100);
    round.flFirstRootPercent =
        (GetProcessorSecondsOf({roots.front()}) - flFirstRootBefore) / flSeconds * 100;
    return round;
}

/// The web helper with the views it holds and nothing to do, the browser process and its web
/// processes, against bare views of the same pages, "still" or "waking" (see BareViews).
bench::Measurement_t MeasureIdleWebHelper(CPrivateFolders& folders, const char* pchFloorMode) {
    CWebHelperSystem system(folders);
    const std::vector<OpenView_t> views = system.GetOpenViews();
    Arguments floorArguments = {pchFloorMode};
    for (const OpenView_t& view : views) {
        floorArguments.insert(floorArguments.end(), {view.sPage, std::to_string(view.nWidth),
                                                     std::to_string(view.nHeight)});
    }
    CChildProcess bare = StartChild("BareViews", floorArguments);
    if (bare.ReadLine() != "loaded")
        throw std::runtime_error("The bare views did not load");
    std::vector<double> webHelperPercents, barePercents, browserPercents;
    for (int nRound = 0; nRound < k_nIdleRounds; ++nRound) {
        const IdleRound_t round = MeasureIdleRound({system.WebShellId(), bare.Id()});
        webHelperPercents.push_back(round.percents[0]);
        barePercents.push_back(round.percents[1]);
        browserPercents.push_back(round.flFirstRootPercent);
    }
    bench::Measurement_t measurement = {.flMeasured = bench::Percentile(webHelperPercents, 0.5),
                                        .flFloor = bench::Percentile(barePercents, 0.5),
                                        .pchUnit = "%"};
    measurement.details.push_back(
        {"webhelper_idle_browser_percent", bench::Percentile(browserPercents, 0.5)});
    measurement.details.push_back(
        {"webhelper_idle_processes",
         static_cast<double>(GetProcessTree(system.WebShellId()).size())});
    measurement.details.push_back(
        {"webhelper_idle_floor_processes", static_cast<double>(GetProcessTree(bare.Id()).size())});
    measurement.details.push_back({"webhelper_idle_views", static_cast<double>(views.size())});
    if (system.GetOpenViews().size() != views.size())
        throw std::runtime_error("The idle web helper opened or closed a view while measured");
    return measurement;
}

} // namespace

/// Against bare WebKit views that hold the same pages and never wake.
BENCH_FIGURE(webhelper_idle_cpu_vs_bare_views, 10) {
    return MeasureIdleWebHelper(folders, "still");
}

/// Against the same views woken as often as the idle web helper's system frame and resting page
/// frames wake it: what the web helper spends beyond the wakes themselves.
BENCH_FIGURE(webhelper_idle_cpu_vs_woken_views, 1.5) {
    return MeasureIdleWebHelper(folders, "waking");
}

BENCH_FIGURE(webhelper_paint_1024x768_vs_upload, 100) {
    return MeasureWebHelperPaint(folders, 1024, 768);
}

BENCH_FIGURE(webhelper_paint_1920x1080_vs_upload, 100) {
    return MeasureWebHelperPaint(folders, 1920, 1080);
}
