// The dashboard: the system menu over any application. It holds the mailbox that the compositor's
// system layer sends its show, hide and switch requests to, tells the system layer when it is
// shown or hidden, and places itself, the chosen dashboard overlay and the system keyboard by its
// scene graph. It lists the desktop's windows, which the desktop capture in the dashboard process
// shows as overlays of their own, and opens the system keyboard for the overlay that it shows.

import {GetJson} from "../shared/webapi.js";
import {LoadTexts, Text} from "../shared/texts.js";
import {MailboxSocket} from "../shared/mailboxes.js";

const bridge = window.ZAZAVO;

const k_dashboardMailbox = "systemui_dashboard_private";
const k_systemLayerMailbox = "scenemixer_systemlayer";
/// The desktop capture's: it takes requests at the first and sends its window list to the second.
const k_desktopViewMailbox = "desktopview";
const k_desktopStoreMailbox = "desktop_store";
const k_noDevice = 4294967295;
const k_dashboardMainOverlay = 1; // VROverlayType_Dashboard_Main
const k_noDashboardTabFlag = 1 << 3;
const k_volumeStep = 0.1;

// The system keyboard's request: characters as they are typed, and Enter as a line feed, which
// the desktop capture turns into the Return key.
const k_keyboardNormalInput = 0;
const k_keyboardMultipleLines = 1;
const k_keyboardTypedCharacters = 1;
const k_keyboardMaxCharacters = 1024;

// Where the dashboard stands in front of the place that the compositor latched for it, in metres.
// The page's panel is 1280 x 800 pixels; the upper 620 are the room for a chosen overlay.
const k_metresPerPixel = 0.0015;
const k_dashboardOffset = [0, -0.2, -1.9];
const k_chosenOverlayOffset = [0, 90 * k_metresPerPixel, 0.01];
const k_chosenOverlayHeight = 0.9; // its width follows from its picture
/// The system keyboard, while it types into an overlay, hangs by its top edge below the page and
/// nearer, where a hand reaches it.
const k_keyboardOffset = [0, -0.62, 0.2];
const k_keyboardMountable = "system.standalone::system.keyboard";

/// The settings that the dashboard lets a person switch, each a bool.
const k_settings = [
    {section: "lumetra", key: "motionSmoothing", token: "Web_Dashboard_MotionSmoothing"},
    {section: "power", key: "pauseCompositorOnStandby", token: "Web_Dashboard_PauseOnStandby"},
    {section: "dashboard", key: "inhibitRecenterOnUserInteraction",
     token: "Web_Dashboard_KeepPlace"},
];

const state = {
    visible: false,
    chosenKey: "",     ///< The dashboard overlay that is shown; "" for the dashboard's own page.
    windowsPage: false, ///< Whether the dashboard's own page shows the desktop's windows.
    windows: null,     ///< The desktop's windows, as the desktop capture listed them last.
    pendingKey: "",    ///< Asked for before its overlay was listed.
    overlays: [],      ///< The dashboard overlays of the system, as RegisterForAllOverlayInfo has them.
    thumbnails: new Map(),
};

let mailboxes = null;

function ShowMessage(id, text) {
    document.getElementById(id).textContent = text;
}

/// The error text of a bridge call: the bridge throws Errors, the settings bare names.
function ErrorText(error) {
    return error instanceof Error ? error.message : String(error);
}

// The scene graph

function Node(type, properties, children = []) {
    return {type, properties, children};
}

/// Where the chosen overlay places its cursor itself, such as a desktop where the physical mouse
/// is, the compositor hangs the cursor from a mountable named after the overlay's handle.
function ChosenOverlayCursor() {
    const chosen = state.overlays.find((overlay) => overlay.sOverlayKey === state.chosenKey);
    if (!chosen)
        return [];
    return [Node("mountedscenegraph",
                 {sgid: 7, mountable_id: `system.standalone::${chosen.sHandle}.cursor`})];
}

function BuildSceneGraph() {
    if (!state.visible)
        return Node("root", {sgid: 1});
    const ownKey = bridge.VROverlay.ThisOverlayKey();
    // The compositor turns the laser on while a panel that asks for it is shown.
    const panels = [Node("panel", {sgid: 4, id: ownKey, key: ownKey,
                                   "meters-per-pixel": k_metresPerPixel, interactive: true,
                                   "make-overlays-interactive-if-visible": true})];
    if (state.chosenKey) {
        panels.push(Node("transform", {sgid: 5, translation: k_chosenOverlayOffset}, [
            Node("panel", {sgid: 6, key: state.chosenKey, height: k_chosenOverlayHeight,
                           interactive: true, "make-overlays-interactive-if-visible": true,
                           "sort-order": 1}, ChosenOverlayCursor()),
        ]));
    }
    // The compositor offers the keyboard's tree only while it is shown for an overlay.
    panels.push(Node("transform", {sgid: 8, translation: k_keyboardOffset}, [
        Node("mountedscenegraph", {sgid: 9, mountable_id: k_keyboardMountable}),
    ]));
    return Node("root", {sgid: 1}, [
        Node("dashboardtransform", {sgid: 2}, [
            Node("transform", {sgid: 3, translation: k_dashboardOffset}, panels),
        ]),
    ]);
}

/// The nodes of the chosen overlay, which the compositor forgets when it is no longer chosen.
const k_chosenOverlaySgids = [5, 6, 7];
let s_sentChosenOverlay = false;

function UpdateSceneGraph() {
    const sceneGraph = BuildSceneGraph();
    const hasChosenOverlay = state.visible && state.chosenKey !== "";
    const retired = s_sentChosenOverlay && !hasChosenOverlay ? k_chosenOverlaySgids : [];
    bridge.UpdateSceneGraph(JSON.stringify(sceneGraph), retired);
    s_sentChosenOverlay = hasChosenOverlay;
}

// Showing and hiding

function TellSystemLayer(visible, trackedDevice) {
    const message = {type: "set_dashboard_visibility", visible};
    if (visible && trackedDevice >= 0)
        message.tracked_device_index = trackedDevice;
    mailboxes.Send(k_systemLayerMailbox, message);
}

function IsDashboardOverlay(key) {
    return state.overlays.some((overlay) => overlay.sOverlayKey === key);
}

/// Chooses the overlay of that key, or the dashboard's own page for none; an overlay that is not
/// listed yet is chosen once it is.
function Choose(key) {
    state.pendingKey = "";
    if (key === bridge.VROverlay.ThisOverlayKey())
        key = "";
    if (key && !IsDashboardOverlay(key)) {
        state.pendingKey = key;
        key = "";
    }
    state.chosenKey = key ?? "";
    state.windowsPage = false;
    ShowChosen();
}

function ChooseWindowsPage() {
    Choose("");
    state.windowsPage = true;
    ShowChosen();
    RequestWindowList();
}

function ShowChosen() {
    const ownPage = state.chosenKey === "";
    document.body.classList.toggle("overlay-chosen", !ownPage);
    document.body.classList.toggle("windows-chosen", ownPage && state.windowsPage);
    for (const tab of document.querySelectorAll(".tab[data-key]"))
        tab.classList.toggle("chosen", tab.dataset.key === state.chosenKey);
    document.getElementById("home-tab").classList.toggle("chosen", ownPage && !state.windowsPage);
    document.getElementById("windows-tab").classList.toggle("chosen",
                                                            ownPage && state.windowsPage);
    UpdateSceneGraph();
}

function Show(overlayKey, trackedDevice) {
    if (overlayKey)
        Choose(overlayKey);
    state.visible = true;
    document.body.dataset.visible = "true";
    UpdateSceneGraph();
    TellSystemLayer(true, trackedDevice);
    RefreshVolume();
    RefreshSettings();
    LoadApplications();
    RequestWindowList();
}

function Hide() {
    state.visible = false;
    document.body.dataset.visible = "false";
    UpdateSceneGraph();
    TellSystemLayer(false);
}

const k_requests = {
    show_dashboard_requested: (message) => Show(message.overlay_key, message.tracked_device_index),
    switch_dashboard_overlay_requested: (message) => Choose(message.overlay_key),
    hide_dashboard_requested: () => Hide(),
    dashboard_overlay_created: () => {},
    dashboard_overlay_destroyed: (message) => {
        if (message.overlay_key === state.chosenKey)
            Choose("");
    },
};

function OnMessage(mailbox, message) {
    const handlers = mailbox === k_desktopStoreMailbox ? k_desktopMessages : k_requests;
    const handler = handlers[message?.type];
    if (handler)
        handler(message);
    else
        console.warn(`The dashboard has no use for ${JSON.stringify(message)}`);
}

function OnMailboxState(ready) {
    // After a restart of the page the system layer may still think it visible.
    if (ready && !state.visible)
        TellSystemLayer(false);
    if (ready)
        RequestWindowList();
}

// The desktop's windows

function RequestWindowList() {
    mailboxes?.Send(k_desktopViewMailbox, {type: "request_window_list_update"});
}

/// A window that has a view is shown at once; for another the desktop capture makes a view, and
/// tells which overlay shows it.
function ChooseWindow(window) {
    if (window.overlay_key) {
        Choose(window.overlay_key);
        return;
    }
    if (!mailboxes.Send(k_desktopViewMailbox, {type: "request_spawn_window_view",
                                               hwnd: window.hwnd}))
        ShowMessage("windows-message", Text("Web_Dashboard_NoDesktop"));
}

function MakeWindowItem(window) {
    const title = document.createElement("span");
    title.className = "window-title";
    title.textContent = window.title;
    const product = document.createElement("span");
    product.className = "window-product";
    product.textContent = window.product_name;
    const item = MakeListButton("window", [title, product], () => ChooseWindow(window));
    item.firstChild.dataset.hwnd = window.hwnd;
    return item;
}

/// Until the desktop capture answers, the desktop's windows cannot be shown.
function ShowWindows() {
    const windows = state.windows ?? [];
    document.getElementById("window-list").replaceChildren(...windows.map(MakeWindowItem));
    let message = "";
    if (state.windows === null)
        message = Text("Web_Dashboard_NoDesktop");
    else if (windows.length === 0)
        message = Text("Web_Dashboard_NoWindows");
    ShowMessage("windows-message", message);
}

const k_desktopMessages = {
    // An empty list comes without its member.
    update_window_list: (message) => {
        state.windows = Array.isArray(message.windows) ? message.windows : [];
        ShowWindows();
    },
    window_view_created: (message) => Choose(message.overlay_key),
};

// The keyboard

/// Types into the overlay that is shown: a desktop or a window gets the keys as X input, a page
/// into its focused field.
function OpenKeyboard() {
    const target = state.chosenKey || bridge.VROverlay.ThisOverlayKey();
    try {
        bridge.VROverlay.ShowKeyboardForOverlay(target, k_keyboardNormalInput,
                                                k_keyboardMultipleLines, k_keyboardTypedCharacters,
                                                "", k_keyboardMaxCharacters, "", 0);
        bridge.VROverlay.SetKeyboardPositionForOverlay(target, {});
        ShowMessage("controls-message", "");
    } catch (error) {
        ShowMessage("controls-message", Text("Web_Dashboard_KeyboardFailed", ErrorText(error)));
    }
}

/// An item of a list: a button of that class that holds the parts.
function MakeListButton(className, parts, onClick) {
    const button = document.createElement("button");
    button.className = className;
    button.append(...parts);
    button.addEventListener("click", onClick);
    const item = document.createElement("li");
    item.append(button);
    return item;
}

// Tabs

function Thumbnail(overlay) {
    const key = overlay.sThumbnailOverlayKey;
    if (!state.thumbnails.has(key)) {
        try {
            state.thumbnails.set(key, bridge.MenuShellManager.GetOverlayImage(key));
        } catch {
            // No picture yet: the tab shows its name until the thumbnail changes.
            state.thumbnails.set(key, "");
        }
    }
    return state.thumbnails.get(key);
}

function MakeTab(overlay) {
    const tab = document.createElement("button");
    tab.className = "tab overlay-tab";
    tab.dataset.key = overlay.sOverlayKey;
    tab.title = overlay.sOverlayName;
    const image = Thumbnail(overlay);
    if (image) {
        const picture = document.createElement("img");
        picture.src = image;
        picture.alt = "";
        tab.append(picture);
    }
    const name = document.createElement("span");
    name.textContent = overlay.sOverlayName;
    tab.append(name);
    tab.addEventListener("click", () => Choose(overlay.sOverlayKey));
    return tab;
}

function ShowTabs() {
    const tabs = state.overlays.filter((overlay) => !(overlay.unFlags & k_noDashboardTabFlag));
    document.getElementById("overlay-tabs").replaceChildren(...tabs.map(MakeTab));
    Choose(state.pendingKey || (IsDashboardOverlay(state.chosenKey) ? state.chosenKey : ""));
}

function OnOverlayInfo(overlays) {
    const ownKey = bridge.VROverlay.ThisOverlayKey();
    state.overlays = overlays.filter((overlay) => overlay.eOverlayType === k_dashboardMainOverlay &&
                                                  overlay.sOverlayKey !== ownKey);
    ShowTabs();
}

function OnThumbnailsChanged() {
    state.thumbnails.clear();
    ShowTabs();
}

// Applications

function MakeApplication(application) {
    const picture = document.createElement("img");
    picture.src = application.image_url;
    picture.alt = "";
    const name = document.createElement("span");
    name.textContent = application.name;
    const item = MakeListButton("application", [picture, name], () => Launch(application));
    item.firstChild.dataset.appKey = application.app_key;
    return item;
}

function Launch(application) {
    try {
        bridge.VRApplications.LaunchApplication(application.app_key);
        ShowMessage("applications-message", Text("Web_Dashboard_Launching", application.name));
    } catch (error) {
        ShowMessage("applications-message", ErrorText(error));
    }
}

/// Each showing reads the list again; only the answer to the newest request is shown.
let s_applicationRequests = 0;

async function LoadApplications() {
    const request = ++s_applicationRequests;
    try {
        const applications = await GetJson("/api/applications");
        if (request !== s_applicationRequests)
            return;
        document.getElementById("application-list").replaceChildren(
            ...applications.map(MakeApplication));
        ShowMessage("applications-message",
                    applications.length ? "" : Text("Web_Dashboard_NoApplications"));
    } catch (error) {
        if (request === s_applicationRequests)
            ShowMessage("applications-message",
                        Text("Web_Dashboard_ApplicationsFailed", error.message));
    }
}

// Volume, settings and the system's buttons

function RefreshVolume() {
    const volume = bridge.VRAudioDevices.GetMasterSoundVolume();
    const muted = bridge.VRAudioDevices.IsMasterSoundVolumeMute();
    document.getElementById("volume-level").value = volume;
    document.getElementById("volume-text").textContent =
        Text("Web_Dashboard_VolumePercent", String(Math.round(volume * 100)));
    const mute = document.getElementById("volume-mute");
    mute.textContent = Text(muted ? "Web_Dashboard_Unmute" : "Web_Dashboard_Mute");
    mute.classList.toggle("muted", muted);
}

function StepVolume(step) {
    const volume = bridge.VRAudioDevices.GetMasterSoundVolume();
    const stepped = Math.round((volume + step) / k_volumeStep) * k_volumeStep;
    bridge.VRAudioDevices.SetMasterSoundVolume(Math.min(1, Math.max(0, stepped)));
    RefreshVolume();
}

function ToggleMute() {
    bridge.VRAudioDevices.SetMasterSoundVolumeMute(!bridge.VRAudioDevices.IsMasterSoundVolumeMute());
    RefreshVolume();
}

function MakeSettingRow(setting) {
    const row = document.createElement("tr");
    row.dataset.key = setting.key;
    const label = row.insertCell();
    label.textContent = Text(setting.token);
    const input = document.createElement("input");
    input.type = "checkbox";
    input.addEventListener("change", () => {
        try {
            bridge.VRSettings.Set(setting.section, setting.key, input.checked);
            ShowMessage("controls-message", "");
        } catch (error) {
            ShowMessage("controls-message", Text("Web_Dashboard_SettingFailed", ErrorText(error)));
        }
        RefreshSettings();
    });
    row.insertCell().append(input);
    return row;
}

function RefreshSettings() {
    for (const setting of k_settings) {
        const input = document.querySelector(`#settings-table tr[data-key="${setting.key}"] input`);
        try {
            input.checked = bridge.VRSettings.Get(setting.section, setting.key) === true;
        } catch (error) {
            ShowMessage("controls-message", Text("Web_Dashboard_SettingFailed", ErrorText(error)));
        }
    }
}

function CallSystem(method, ...args) {
    try {
        method(...args);
    } catch (error) {
        ShowMessage("controls-message", ErrorText(error));
    }
}

function Close() {
    try {
        bridge.MenuShellManager.HideDashboard("dashboard_close_button");
    } catch {
        Hide();
    }
}

function ConnectControls() {
    document.getElementById("volume-down").addEventListener("click", () => StepVolume(-k_volumeStep));
    document.getElementById("volume-up").addEventListener("click", () => StepVolume(k_volumeStep));
    document.getElementById("volume-mute").addEventListener("click", ToggleMute);
    document.getElementById("settings-table").replaceChildren(...k_settings.map(MakeSettingRow));
    document.getElementById("quit").addEventListener(
        "click", () => CallSystem(() => bridge.QuitLumetra()));
    document.getElementById("restart").addEventListener(
        "click", () => CallSystem(() => bridge.RestartLumetra(false)));
    document.getElementById("home-tab").addEventListener("click", () => Choose(""));
    document.getElementById("windows-tab").addEventListener("click", ChooseWindowsPage);
    document.getElementById("keyboard").addEventListener("click", OpenKeyboard);
    ShowWindows();
    document.getElementById("close").addEventListener("click", Close);
}

async function Start() {
    await LoadTexts();
    if (!bridge) {
        ShowMessage("applications-message", Text("Web_Dashboard_HeadsetOnly"));
        return;
    }
    ConnectControls();
    RefreshVolume();
    RefreshSettings();
    bridge.RegisterForVolumeChangedEvents(RefreshVolume);
    bridge.RegisterForAllOverlayInfo(OnOverlayInfo);
    bridge.RegisterForOverlayThumbnailsChanged(OnThumbnailsChanged);
    UpdateSceneGraph();
    mailboxes = new MailboxSocket([k_dashboardMailbox, k_desktopStoreMailbox],
                                  {onMessage: OnMessage, onState: OnMailboxState});
    await LoadApplications();
    document.body.dataset.ready = "true";
}

Start();
