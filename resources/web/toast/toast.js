// The toast renderer: the compositor names each notification that it is about to show as a toast,
// and this page, shown in the compositor's toast overlay, draws it.

import {CallBridge} from "../shared/bridge.js";
import {MailboxSocket} from "../shared/mailboxes.js";
import {LoadTexts, Text} from "../shared/texts.js";

const k_mailbox = "toast_renderer/main";
const k_defaultPicture = "/shared/icon.svg";

const s_toast = document.getElementById("toast");
const s_picture = document.getElementById("picture");
const s_owner = document.getElementById("owner");
const s_header = document.getElementById("header");
const s_text = document.getElementById("text");

/// Draws the notification; one that is gone already leaves the toast empty.
function RenderToast({notification_id: id}) {
    const toast = Number.isInteger(id)
                      ? CallBridge("VROverlayInternal", "GetToastInfo", [id], null)
                      : null;
    if (!toast) {
        s_toast.hidden = true;
        return;
    }
    s_picture.src = toast.sImageData ?? k_defaultPicture;
    s_owner.textContent = toast.sTitle;
    s_header.textContent = toast.sHeader ?? "";
    s_text.textContent = toast.sText;
    s_toast.hidden = false;
}

async function Start() {
    await LoadTexts();
    new MailboxSocket([k_mailbox], {
        onMessage: (mailbox, message) => {
            if (message?.type === "render_toast")
                RenderToast(message);
        },
        onState: (ready) => {
            if (ready)
                document.title = Text("Web_Toast_Title");
        },
    });
}

Start().catch((error) => console.error(`The toast renderer did not start: ${error.message}`));
