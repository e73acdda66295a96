// The settings window: the settings that a person changes, grouped by task, each with its text, a
// line of help, the control that its type calls for and its default; and, in the developer view,
// every key of a section as it stands. In the web helper it reads and writes through the bridge,
// in a browser through the web interface.

import {Bridge} from "../shared/bridge.js";
import {MailboxSocket} from "../shared/mailboxes.js";
import {k_routeSettingsStore, MakeSettingRow} from "../shared/settingeditor.js";
import {GetJson} from "../shared/webapi.js";
import {LoadTexts, Text} from "../shared/texts.js";

// How a setting is changed. A number is shown times its factor, in its unit: a token whose text
// holds the number as "%1$s".
const k_switch = {kind: "switch"};

function Slider(min, max, step, unit, factor = 1) {
    return {kind: "slider", min, max, step, unit, factor};
}

/// Each choice is [value, token]; one without a token is its number in the unit.
function Choices({unit = "", factor = 1} = {}, ...choices) {
    return {kind: "choices", unit, factor, choices};
}

const k_percent = "Web_Settings_Unit_Percent";
const k_metres = "Web_Settings_Unit_Metres";

/// The settings that a person changes, by task. A setting's text is its token's, and its help
/// the text of the token with "_Help" added. A setting that the system's defaults lack, such as
/// one of a driver that is not installed, is not shown. One that names a switch of its group in
/// "whileOn" is read only while that switch is on, and can be changed only then.
const k_groups = [
    {id: "display", token: "Web_SettingsWindow_Display", settings: [
        {section: "lumetra", key: "supersampleManualOverride",
         token: "Web_Setting_ManualResolution", control: k_switch},
        {section: "lumetra", key: "supersampleScale", token: "Web_Setting_RenderResolution",
         control: Slider(0.2, 5, 0.05, k_percent, 100), whileOn: "supersampleManualOverride"},
        {section: "lumetra", key: "preferredRefreshRate", token: "Web_Setting_RefreshRate",
         control: Choices({unit: "Web_Settings_Unit_Hertz"}, [0, "Web_Setting_RefreshRate_Own"],
                          [60], [72], [80], [90], [120], [144])},
        {section: "lumetra", key: "motionSmoothing", token: "Web_Setting_MotionSmoothing",
         control: k_switch},
        {section: "lumetra", key: "allowSupersampleFiltering",
         token: "Web_Setting_SupersampleFiltering", control: k_switch},
    ]},
    {id: "playarea", token: "Web_SettingsWindow_PlayArea", settings: [
        {section: "collisionBounds", key: "CollisionBoundsStyle", token: "Web_Setting_BoundsStyle",
         control: Choices({}, [0, "Web_Setting_BoundsStyle_Posts"],
                          [1, "Web_Setting_BoundsStyle_WidePosts"],
                          [2, "Web_Setting_BoundsStyle_Squares"],
                          [3, "Web_Setting_BoundsStyle_Rail"],
                          [4, "Web_Setting_BoundsStyle_None"])},
        {section: "collisionBounds", key: "CollisionBoundsWallHeight",
         token: "Web_Setting_WallHeight", control: Slider(0, 3, 0.01, k_metres)},
        {section: "collisionBounds", key: "CollisionBoundsFadeDistance",
         token: "Web_Setting_FadeDistance", control: Slider(0, 2, 0.05, k_metres)},
        {section: "collisionBounds", key: "CollisionBoundsColorGammaA",
         token: "Web_Setting_BoundsOpacity", control: Slider(80, 255, 1, k_percent, 100 / 255)},
        {section: "collisionBounds", key: "CollisionBoundsGroundPerimeterOn",
         token: "Web_Setting_GroundPerimeter", control: k_switch},
        {section: "collisionBounds", key: "CollisionBoundsCenterMarkerOn",
         token: "Web_Setting_CenterMarker", control: k_switch},
    ]},
    {id: "controllers", token: "Web_SettingsWindow_Controllers", settings: [
        {section: "input", key: "thumbstickDeadzone", token: "Web_Setting_StickDeadzone",
         control: Slider(0, 0.5, 0.01, k_percent, 100)},
        {section: "input", key: "overlayFilteringEnabled", token: "Web_Setting_SteadyLaser",
         control: k_switch},
        {section: "input", key: "overlayMagnetismEnabled", token: "Web_Setting_LaserHold",
         control: k_switch},
        {section: "lumetra", key: "sendSystemButtonToAllApps",
         token: "Web_Setting_SystemButtonToApps", control: k_switch},
    ]},
    {id: "sound", token: "Web_SettingsWindow_Sound", settings: [
        {section: "audio", key: "viveHDMIGain", token: "Web_Setting_HeadsetGain",
         control: k_switch},
        {section: "driver_tethra", key: "allowVolumeSync", token: "Web_Setting_StreamedVolume",
         control: k_switch},
        {section: "notifications", key: "DoNotDisturb", token: "Web_Setting_DoNotDisturb",
         control: k_switch},
    ]},
    {id: "startup", token: "Web_SettingsWindow_Startup", settings: [
        {section: "lumetra", key: "enableHomeApp", token: "Web_Setting_HomeApp",
         control: k_switch},
        {section: "lumetra", key: "startMonitorFromAppLaunch", token: "Web_Setting_StartStatusApp",
         control: k_switch},
        {section: "lumetra", key: "startDashboardFromAppLaunch",
         token: "Web_Setting_StartDashboard", control: k_switch},
        {section: "power", key: "autoLaunchLumetraOnButtonPress",
         token: "Web_Setting_StartOnButton", control: k_switch},
        {section: "power", key: "standbyTimeout", token: "Web_Setting_StandbyTimeout",
         control: Choices({unit: "Web_Settings_Unit_Minutes", factor: 1 / 60},
                          [0, "Web_Setting_StandbyTimeout_Never"], [60], [300], [900], [1800],
                          [3600])},
        {section: "power", key: "pauseCompositorOnStandby", token: "Web_Setting_PauseOnStandby",
         control: k_switch},
    ]},
];

/// The sections that the developer view lists, in the order that they are listed.
const k_sections = [
    {section: "lumetra", token: "Web_SettingsWindow_General"},
    {section: "dashboard", token: "Web_SettingsWindow_Dashboard"},
    {section: "audio", token: "Web_SettingsWindow_Audio"},
    {section: "camera", token: "Web_SettingsWindow_Camera"},
    {section: "collisionBounds", token: "Web_SettingsWindow_Bounds"},
    {section: "input", token: "Web_SettingsWindow_Input"},
    {section: "notifications", token: "Web_SettingsWindow_Notifications"},
    {section: "power", token: "Web_SettingsWindow_Power"},
];

/// The pages that the runtime asks for with "change_route", by the group that shows them.
const k_routes = {
    controller_settings: "controllers",
    startupshutdown_settings: "startup",
};

/// The address of the developer view; "#SECTION" for any other name opens that section in it.
const k_developerAddress = "developer";

/// Where the settings are read and written: the bridge, whose errors are bare texts, or the
/// web interface's route.
const s_store = Bridge ? {
    async Write(section, key, value) {
        Bridge.VRSettings.Set(section, key, value);
    },
    async Read(section, key) {
        return Bridge.VRSettings.Get(section, key);
    },
} : k_routeSettingsStore;

// Values as a person reads them

/// As many decimals as a step of the control shows; two where it has no steps.
function FormatNumber(number, step) {
    const decimals = step ? Math.max(0, -Math.floor(Math.log10(step))) : 2;
    return String(Number(number.toFixed(decimals)));
}

function FormatInUnit(control, value) {
    const number =
        FormatNumber(Number(value) * control.factor, control.step && control.step * control.factor);
    return control.unit ? Text(control.unit, number) : number;
}

function ChoiceText(control, value) {
    const choice = control.choices.find(([choiceValue]) => choiceValue === value);
    return choice?.[1] ? Text(choice[1]) : FormatInUnit(control, value);
}

function ValueText(control, value) {
    if (control.kind === "switch")
        return Text(value ? "Web_Settings_On" : "Web_Settings_Off");
    if (control.kind === "slider")
        return FormatInUnit(control, value);
    return ChoiceText(control, value);
}

// Controls

/// The control of a setting: its element, Show for a value that the settings hold, and Read for
/// what the person chose. Changed is called when the person has made a choice.
function MakeControl(control, id, Changed) {
    if (control.kind === "switch") {
        const input = document.createElement("input");
        input.type = "checkbox";
        input.setAttribute("role", "switch");
        input.className = "switch";
        input.addEventListener("change", Changed);
        return {element: input, input, Read: () => input.checked,
                Show: (value) => (input.checked = value === true)};
    }
    if (control.kind === "slider") {
        const input = document.createElement("input");
        input.type = "range";
        Object.assign(input, {min: control.min, max: control.max, step: control.step});
        const shown = document.createElement("output");
        shown.htmlFor = id;
        const ShowNumber = () => (shown.textContent = FormatInUnit(control, input.valueAsNumber));
        input.addEventListener("input", ShowNumber);
        input.addEventListener("change", Changed);
        const element = document.createElement("div");
        element.className = "slider";
        element.append(input, shown);
        return {element, input, Read: () => input.valueAsNumber, Show: (value) => {
            input.value = String(value);
            ShowNumber();
        }};
    }
    const select = document.createElement("select");
    const AddChoice = (value) => {
        const option = document.createElement("option");
        option.value = JSON.stringify(value);
        option.textContent = ChoiceText(control, value);
        select.append(option);
    };
    for (const [value] of control.choices)
        AddChoice(value);
    select.addEventListener("change", Changed);
    return {element: select, input: select, Read: () => JSON.parse(select.value), Show: (value) => {
        // A value that was chosen elsewhere stays choosable.
        if (!control.choices.some(([choiceValue]) => choiceValue === value) &&
            ![...select.options].some((option) => option.value === JSON.stringify(value)))
            AddChoice(value);
        select.value = JSON.stringify(value);
    }};
}

function ShowStatus(status, text, kind) {
    status.textContent = text;
    status.className = `status ${kind}`;
}

/// Writes what the person chose, then shows what the settings now hold, or why they refused it.
async function Save(setting, control, status, Shown) {
    try {
        await s_store.Write(setting.section, setting.key, control.Read());
        control.Show(await s_store.Read(setting.section, setting.key));
        ShowStatus(status, Text("Web_Settings_Saved"), "success");
    } catch (error) {
        ShowStatus(status, Text("Web_Settings_Error", error.message ?? String(error)), "error");
        try {
            control.Show(await s_store.Read(setting.section, setting.key));
        } catch {
            // What the person chose stays, beside the refusal.
        }
    }
    Shown();
}

/// A setting as a person sees it: its text and help beside its control, and its default. Shown
/// is called whenever the control shows a value that the settings hold anew.
function MakeSetting(setting, value, defaultValue, Shown) {
    const id = `setting-${setting.section}-${setting.key}`;
    const element = document.createElement("div");
    element.className = "setting";
    Object.assign(element.dataset, {section: setting.section, key: setting.key});

    const label = document.createElement("label");
    label.htmlFor = id;
    label.className = "setting-label";
    label.textContent = Text(setting.token);
    const help = document.createElement("p");
    help.className = "help";
    help.textContent = Text(`${setting.token}_Help`);
    const texts = document.createElement("div");
    texts.className = "texts";
    texts.append(label, help);

    const status = document.createElement("span");
    status.className = "status";
    const control =
        MakeControl(setting.control, id, () => Save(setting, control, status, Shown));
    control.input.id = id;
    control.input.setAttribute("aria-describedby", `${id}-help`);
    help.id = `${id}-help`;
    control.Show(value);
    const defaultText = document.createElement("span");
    defaultText.className = "default muted";
    defaultText.textContent =
        Text("Web_Settings_Default", ValueText(setting.control, defaultValue));
    const controlBox = document.createElement("div");
    controlBox.className = "control";
    controlBox.append(control.element, defaultText, status);

    element.append(texts, controlBox);
    return element;
}

// Views

/// Each section's answer, read once for the group that is shown.
async function ReadSections(settings) {
    const sections = [...new Set(settings.map((setting) => setting.section))];
    const answers = await Promise.all(sections.map(
        (section) => GetJson(`/api/settings?section=${encodeURIComponent(section)}`)));
    return new Map(sections.map((section, index) => [section, answers[index]]));
}

/// Lets a setting be changed only while the switch that it depends on is on.
function ShowWhichApply(group, list) {
    for (const setting of group.settings.filter((entry) => entry.whileOn)) {
        const Find = (key) => list.querySelector(
            `.setting[data-section="${setting.section}"][data-key="${key}"]`);
        const element = Find(setting.key);
        if (!element)
            continue;
        const applies = Find(setting.whileOn)?.querySelector("input")?.checked === true;
        element.classList.toggle("unavailable", !applies);
        element.querySelector(".control input, .control select").disabled = !applies;
    }
}

/// Counts the views asked for, so that only the newest is shown when answers overtake others.
let s_views = 0;

async function ShowGroup(group, view) {
    document.getElementById("group-title").textContent = Text(group.token);
    const list = document.getElementById("group-settings");
    const message = document.getElementById("group-message");
    try {
        const sections = await ReadSections(group.settings);
        if (view !== s_views)
            return;
        const shown = [];
        const Shown = () => ShowWhichApply(group, list);
        for (const setting of group.settings) {
            const {values, defaults} = sections.get(setting.section);
            const defaultValue = defaults[setting.key];
            if (defaultValue === undefined) {
                // Only a driver's setting may be missing: its driver may not be installed.
                if (!setting.section.startsWith("driver_"))
                    console.error(`The system has no setting ${setting.section}/${setting.key}`);
                continue;
            }
            shown.push(
                MakeSetting(setting, values[setting.key] ?? defaultValue, defaultValue, Shown));
        }
        list.replaceChildren(...shown);
        Shown();
        message.textContent = shown.length === 0 ? Text("Web_Settings_GroupEmpty") : "";
    } catch (error) {
        if (view !== s_views)
            return;
        list.replaceChildren();
        message.textContent = Text("Web_Settings_LoadFailed", error.message);
    }
}

function SectionTitle(section) {
    const known = k_sections.find((entry) => entry.section === section);
    return known ? Text(known.token) : section;
}

async function ShowSection(section, view) {
    document.getElementById("section-name").value = section;
    document.getElementById("section-title").textContent = SectionTitle(section);
    const table = document.getElementById("settings-table");
    const message = document.getElementById("settings-message");
    try {
        const answer = await GetJson(`/api/settings?section=${encodeURIComponent(section)}`);
        if (view !== s_views)
            return;
        const keys = Object.keys(answer.values).sort();
        table.tBodies[0].replaceChildren(
            ...keys.map((key) => MakeSettingRow(s_store, section, key, answer.values[key])));
        table.hidden = keys.length === 0;
        message.textContent = keys.length === 0 ? Text("Web_Settings_Empty") : "";
        // So that a person, or a keyboard, starts on the first setting.
        table.querySelector("input")?.focus();
    } catch (error) {
        if (view !== s_views)
            return;
        table.hidden = true;
        message.textContent = Text("Web_Settings_LoadFailed", error.message);
    }
}

/// "#controllers" opens that group; "#developer" the developer view, on its first section, and
/// any other name that section in the developer view.
function ShowAddress() {
    const name = decodeURIComponent(location.hash.slice(1)) || k_groups[0].id;
    const group = k_groups.find((entry) => entry.id === name);
    const section = group ? "" : name === k_developerAddress ? k_sections[0].section : name;
    document.body.classList.toggle("developer", !group);
    document.getElementById("group-view").hidden = !group;
    document.getElementById("developer-view").hidden = Boolean(group);
    for (const button of document.querySelectorAll("#groups button"))
        button.setAttribute("aria-current", String(button.dataset.group === group?.id));
    for (const button of document.querySelectorAll("#sections button"))
        button.setAttribute("aria-current", String(button.dataset.section === section));
    document.getElementById("developer").setAttribute("aria-current", String(!group));
    const view = ++s_views;
    return group ? ShowGroup(group, view) : ShowSection(section, view);
}

function MakeNavButton(token, address, dataset) {
    const button = document.createElement("button");
    button.type = "button";
    Object.assign(button.dataset, dataset);
    button.textContent = Text(token);
    button.addEventListener("click", () => (location.hash = address));
    return button;
}

async function Start() {
    await LoadTexts();
    document.getElementById("groups").append(
        ...k_groups.map(({id, token}) => MakeNavButton(token, id, {group: id})));
    document.getElementById("sections").append(...k_sections.map(
        ({section, token}) => MakeNavButton(token, section, {section})));
    document.getElementById("developer").addEventListener(
        "click", () => (location.hash = k_developerAddress));
    document.getElementById("section-form").addEventListener("submit", (event) => {
        event.preventDefault();
        location.hash = document.getElementById("section-name").value.trim();
    });
    window.addEventListener("hashchange", ShowAddress);
    // The runtime's requests for a page of the settings window; only the web helper's window
    // takes them.
    if (Bridge) {
        new MailboxSocket(["settings/desktop"], {
            onMessage: (mailbox, message) => {
                const group = k_routes[message?.page];
                if (message?.type === "change_route" && group)
                    location.hash = group;
            },
        });
    }
    await ShowAddress();
    document.body.dataset.ready = "true";
}

Start();
