// The runtime's page for a browser: its settings, its devices and its applications, as the web
// interface's routes give them.

import {k_routeSettingsStore, MakeSettingRow} from "../shared/settingeditor.js";
import {GetJson} from "../shared/webapi.js";
import {LoadTexts, Text} from "../shared/texts.js";

const k_defaultSection = "lumetra";

async function ShowSection(section) {
    const table = document.getElementById("settings-table");
    const message = document.getElementById("settings-message");
    const body = table.tBodies[0];
    try {
        const answer = await GetJson(`/api/settings?section=${encodeURIComponent(section)}`);
        const keys = Object.keys(answer.values).sort();
        body.replaceChildren(...keys.map(
            (key) => MakeSettingRow(k_routeSettingsStore, section, key, answer.values[key])));
        table.hidden = keys.length === 0;
        message.textContent = keys.length === 0 ? Text("Web_Settings_Empty") : "";
    } catch (error) {
        table.hidden = true;
        message.textContent = Text("Web_Settings_LoadFailed", error.message);
    }
}

/// "Prop_ModelNumber_String" reads as "ModelNumber".
function PropertyLabel(name) {
    return name.replace(/^Prop_/, "").replace(/_(String|Bool|Float|Int32|Uint64)$/, "");
}

function MakeDeviceCard(device) {
    const card = document.createElement("article");
    card.className = "card";
    const title = document.createElement("h3");
    title.textContent = Text("Web_Devices_Device", String(device.index));
    const list = document.createElement("dl");
    for (const [name, value] of Object.entries(device.properties)) {
        const term = document.createElement("dt");
        term.textContent = PropertyLabel(name);
        term.title = name;
        const description = document.createElement("dd");
        description.textContent = String(value);
        list.append(term, description);
    }
    card.append(title, list);
    return card;
}

async function ShowDevices() {
    const message = document.getElementById("devices-message");
    try {
        const report = await GetJson("/api/devices");
        const cards = report.devices.map(MakeDeviceCard);
        document.getElementById("device-list").replaceChildren(...cards);
        message.textContent = cards.length === 0 ? Text("Web_Devices_None")
                              : report.restricted ? Text("Web_Devices_Restricted")
                                                  : "";
    } catch (error) {
        message.textContent = Text("Web_Devices_LoadFailed", error.message);
    }
}

function MakeApplicationCard(application) {
    const card = document.createElement("article");
    card.className = "card application";
    let picture;
    if (application.image_url) {
        picture = document.createElement("img");
        picture.src = application.image_url;
        picture.alt = "";
    } else {
        picture = document.createElement("div");
        picture.className = "initial";
        picture.textContent = (application.name || application.app_key).charAt(0).toUpperCase();
    }
    const name = document.createElement("h3");
    name.textContent = application.name || application.app_key;
    const key = document.createElement("span");
    key.className = "key";
    key.textContent = application.app_key;
    card.append(picture, name, key);
    return card;
}

async function ShowApplications() {
    const message = document.getElementById("applications-message");
    try {
        const applications = await GetJson("/api/applications");
        document.getElementById("application-list")
            .replaceChildren(...applications.map(MakeApplicationCard));
        message.textContent = applications.length === 0 ? Text("Web_Applications_None") : "";
    } catch (error) {
        message.textContent = Text("Web_Applications_LoadFailed", error.message);
    }
}

async function Start() {
    await LoadTexts();
    const form = document.getElementById("section-form");
    const sectionName = document.getElementById("section-name");
    form.addEventListener("submit", (event) => {
        event.preventDefault();
        ShowSection(sectionName.value.trim());
    });
    sectionName.value = k_defaultSection;
    await Promise.all([ShowSection(k_defaultSection), ShowDevices(), ShowApplications()]);
    document.body.dataset.ready = "true";
}

Start();
