// Pairing a controller: what to do, and the controllers that are there, a newly arrived one
// marked, until the window is closed.

import {Bridge} from "../shared/bridge.js";
import {MailboxSocket} from "../shared/mailboxes.js";
import {LoadTexts, Text} from "../shared/texts.js";
import {ConnectedDevices, WebInput} from "../shared/webinput.js";

const k_refreshMs = 2000;

let s_input;
/// The controllers that were there when the page opened, by their path.
let s_known = null;

function Name(device) {
    return device.serial_number || device.controller_type || device.root_path || "";
}

async function Refresh() {
    const message = document.getElementById("message");
    try {
        const controllers = ConnectedDevices(await s_input.GetState())
            .filter((device) => device.class === "TrackedDeviceClass_Controller");
        s_known ??= new Set(controllers.map(Name));
        document.getElementById("controllers").replaceChildren(...controllers.map((device) => {
            const item = document.createElement("li");
            item.textContent = Name(device);
            if (!s_known.has(Name(device))) {
                item.className = "new";
                item.textContent = Text("Web_Pairing_Paired", Name(device));
            }
            return item;
        }));
        message.textContent = controllers.length === 0 ? Text("Web_Pairing_None") : "";
    } catch (error) {
        message.textContent = Text("Web_Pairing_LoadFailed", error.message);
    }
    document.body.dataset.ready = "true";
}

async function Start() {
    await LoadTexts();
    const mailboxes = new MailboxSocket(["pairing"], {onState: (open) => open && Refresh()});
    s_input = new WebInput(mailboxes);
    setInterval(() => mailboxes.ready && Refresh(), k_refreshMs);
    // The window stays, hidden, for the next time it is asked for.
    document.getElementById("done").addEventListener("click", () => Bridge?.CloseWindow(true));
}

Start();
