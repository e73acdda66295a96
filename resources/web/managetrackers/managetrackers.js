// The tracked devices that the input server knows, with the role that each tracker plays.
// "show_tracker_ui" to "bindingui" brings it up to date.

import {MailboxSocket} from "../shared/mailboxes.js";
import {LoadTexts, Text} from "../shared/texts.js";
import {ConnectedDevices, WebInput} from "../shared/webinput.js";

let s_input;

function MakeRow(device) {
    const row = document.createElement("tr");
    row.dataset.path = device.device_path ?? device.root_path ?? "";
    const cells = [
        device.controller_type || device.root_path || "",
        String(device.class ?? "").replace(/^TrackedDeviceClass_/, ""),
        device.serial_number ?? "",
        device.tracker_config?.type ?? device.side ?? Text("Web_Trackers_NoRole"),
    ];
    for (const text of cells)
        row.insertCell().textContent = text;
    return row;
}

async function Refresh() {
    const message = document.getElementById("message");
    const table = document.getElementById("devices");
    try {
        const devices = ConnectedDevices(await s_input.GetState());
        table.tBodies[0].replaceChildren(...devices.map(MakeRow));
        table.hidden = devices.length === 0;
        message.textContent = devices.length === 0 ? Text("Web_Devices_None") : "";
    } catch (error) {
        table.hidden = true;
        message.textContent = Text("Web_Trackers_LoadFailed", error.message);
    }
    document.body.dataset.ready = "true";
}

async function Start() {
    await LoadTexts();
    const mailboxes = new MailboxSocket(["managetrackers", "bindingui"], {
        onState: (open) => open && Refresh(),
        onMessage: (mailbox, message) => message?.type === "show_tracker_ui" && Refresh(),
    });
    s_input = new WebInput(mailboxes);
    document.getElementById("refresh").addEventListener("click", Refresh);
}

Start();
