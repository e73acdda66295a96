// Callouts on a controller: what an application's actions do, or a tutorial's hint at one
// input, drawn beside the device that they concern until they are cancelled.

import {ShowSceneGraph, ThisOverlayKey} from "../shared/bridge.js";
import {MailboxSocket} from "../shared/mailboxes.js";
import {GetJson} from "../shared/webapi.js";
import {LoadTexts, Text} from "../shared/texts.js";

const k_widthInMetres = 0.16;
/// Above the controller, in its own space.
const k_offset = [0, 0.1, 0];
const k_defaultDevice = "/user/hand/right";

/// "/user/hand/right/input/trigger" names "trigger".
function InputName(path) {
    return String(path ?? "").split("/").pop();
}

function Show(devicePath, heading, lines) {
    document.getElementById("heading").textContent = heading;
    document.getElementById("lines").replaceChildren(...lines.map((line) => {
        const item = document.createElement("li");
        item.textContent = line;
        return item;
    }));
    document.getElementById("callout").hidden = false;
    document.body.dataset.device = devicePath;
    ShowSceneGraph({
        type: "transform",
        properties: {sgid: 1, "parent-path": devicePath, translation: k_offset},
        children: [{type: "panel", properties: {sgid: 2, key: ThisOverlayKey(),
                                                width: k_widthInMetres}}],
    });
}

function Cancel() {
    document.getElementById("callout").hidden = true;
    delete document.body.dataset.device;
    ShowSceneGraph({});
}

/// The actions of the requested sets, or the one action asked for, by their names for people.
async function ShowBindingCallouts(request) {
    let manifest;
    try {
        manifest = await GetJson(`/api/actionmanifest?app_key=${encodeURIComponent(request.app_key)}`);
    } catch (error) {
        console.warn(`No actions for ${request.app_key}: ${error.message}`);
        return;
    }
    const sets = (request.action_sets ?? []).map((entry) => entry.action_set).filter(Boolean);
    const actions = (manifest?.actions ?? []).filter((action) => request.action
        ? action.name.toLowerCase() === String(request.action).toLowerCase()
        : sets.some((set) => action.name.toLowerCase().startsWith(`${set.toLowerCase()}/`)));
    if (actions.length === 0)
        return Cancel();
    const device = request.action_sets?.find((entry) => entry.restricted_to_device)
                       ?.restricted_to_device ?? k_defaultDevice;
    Show(device, Text("Web_Callouts_Actions"),
         actions.map((action) => action.localized_name || InputName(action.name)));
}

function OnMessage(mailbox, message) {
    switch (message?.type) {
    case "request_tutorial_callout":
        Show(message.device_path || k_defaultDevice,
             Text("Web_Callouts_Input", InputName(message.input_path)), [message.text ?? ""]);
        break;
    case "request_binding_callouts":
        ShowBindingCallouts(message);
        break;
    case "cancel_binding_callouts":
        Cancel();
        break;
    }
}

async function Start() {
    await LoadTexts();
    new MailboxSocket(["binding_callouts/main"], {onMessage: OnMessage});
    document.body.dataset.ready = "true";
}

Start();
