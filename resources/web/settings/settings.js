// The settings window: the runtime's settings by section, each changed where it stands. In the
// web helper it reads and writes through the bridge, in a browser through the web interface.

import {Bridge} from "../shared/bridge.js";
import {MailboxSocket} from "../shared/mailboxes.js";
import {k_routeSettingsStore, MakeSettingRow} from "../shared/settingeditor.js";
import {GetJson} from "../shared/webapi.js";
import {LoadTexts, Text} from "../shared/texts.js";

/// The sections that a person changes most, in the order that they are listed.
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

/// The pages that the runtime asks for with "change_route", by the section that shows them.
const k_routes = {
    controller_settings: "input",
    startupshutdown_settings: "lumetra",
};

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

function SectionTitle(section) {
    const known = k_sections.find((entry) => entry.section === section);
    return known ? Text(known.token) : section;
}

async function ShowSection(section) {
    document.getElementById("section-name").value = section;
    document.getElementById("section-title").textContent = SectionTitle(section);
    for (const button of document.querySelectorAll("#sections button"))
        button.setAttribute("aria-current", String(button.dataset.section === section));

    const table = document.getElementById("settings-table");
    const message = document.getElementById("settings-message");
    try {
        const answer = await GetJson(`/api/settings?section=${encodeURIComponent(section)}`);
        const keys = Object.keys(answer.values).sort();
        table.tBodies[0].replaceChildren(
            ...keys.map((key) => MakeSettingRow(s_store, section, key, answer.values[key])));
        table.hidden = keys.length === 0;
        message.textContent = keys.length === 0 ? Text("Web_Settings_Empty") : "";
        // So that a person, or a keyboard, starts on the first setting.
        table.querySelector("input")?.focus();
    } catch (error) {
        table.hidden = true;
        message.textContent = Text("Web_Settings_LoadFailed", error.message);
    }
}

/// "#power" opens that section.
function SectionOfAddress() {
    const section = decodeURIComponent(location.hash.slice(1));
    return section || k_sections[0].section;
}

async function Start() {
    await LoadTexts();
    const nav = document.getElementById("sections");
    for (const {section, token} of k_sections) {
        const button = document.createElement("button");
        button.type = "button";
        button.dataset.section = section;
        button.textContent = Text(token);
        button.addEventListener("click", () => (location.hash = section));
        nav.append(button);
    }
    document.getElementById("section-form").addEventListener("submit", (event) => {
        event.preventDefault();
        location.hash = document.getElementById("section-name").value.trim();
    });
    window.addEventListener("hashchange", () => ShowSection(SectionOfAddress()));
    // The runtime's requests for a page of the settings window; only the web helper's window
    // takes them.
    if (Bridge) {
        new MailboxSocket(["settings/desktop"], {
            onMessage: (mailbox, message) => {
                const section = k_routes[message?.page];
                if (message?.type === "change_route" && section)
                    location.hash = section;
            },
        });
    }
    await ShowSection(SectionOfAddress());
    document.body.dataset.ready = "true";
}

Start();
