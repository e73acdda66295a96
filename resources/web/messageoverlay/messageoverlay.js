// The message that an application raised and waits on (IVROverlay::ShowMessageOverlay), drawn
// ahead of the head until a button answers it. Requests are answered in the order they came.

import {Bridge, ShowSceneGraph, ThisOverlayKey} from "../shared/bridge.js";
import {MailboxSocket} from "../shared/mailboxes.js";
import {LoadTexts} from "../shared/texts.js";

const k_metresAhead = 1.5;
const k_widthInMetres = 1.2;

/// The "render_message" requests not yet answered, the shown one first.
const s_queue = [];

function SceneGraph() {
    return {
        type: "transform",
        properties: {sgid: 1, "parent-path": "/user/head", translation: [0, 0, -k_metresAhead]},
        // Modal: while it is shown, the laser reaches nothing else.
        children: [{type: "panel", properties: {
            sgid: 2, key: ThisOverlayKey(), width: k_widthInMetres, interactive: true,
            modal: true, "make-overlays-interactive-if-visible": true}}],
    };
}

function ShowHead() {
    const message = document.getElementById("message");
    const request = s_queue[0];
    if (!request) {
        message.hidden = true;
        ShowSceneGraph({});
        return;
    }
    document.getElementById("caption").textContent = request.sCaptionText ?? "";
    document.getElementById("text").textContent = request.sMessageText ?? "";
    const buttons = (request.sButtonTexts ?? []).flatMap((label, index) => {
        if (typeof label !== "string" || label === "")
            return [];
        const button = document.createElement("button");
        button.type = "button";
        button.dataset.response = String(index);
        button.textContent = label;
        button.addEventListener("click", () => Answer(index));
        return [button];
    });
    document.getElementById("buttons").replaceChildren(...buttons);
    message.hidden = false;
    ShowSceneGraph(SceneGraph());
}

/// Ends the shown request with the response: the index of its button.
function Answer(response) {
    if (s_queue.length === 0)
        return;
    s_queue.shift();
    Bridge?.MenuShellManager.OnMessageOverlayResponse(response);
    ShowHead();
}

/// A close asked for by the application answers as its last button would, which is the one that
/// declines ("Cancel") where there are several.
function OnCloseRequested(processId) {
    const request = s_queue[0];
    if (!request || request.unCallingProcessID !== processId)
        return;
    const labels = request.sButtonTexts ?? [];
    const last = labels.reduce((found, label, index) =>
        typeof label === "string" && label !== "" ? index : found, 0);
    Answer(last);
}

function OnMessage(mailbox, message) {
    if (message?.type === "render_message") {
        s_queue.push(message);
        if (s_queue.length === 1)
            ShowHead();
    } else if (message?.type === "close_requested") {
        OnCloseRequested(message.unProcessID);
    }
}

async function Start() {
    await LoadTexts();
    new MailboxSocket(["message_overlay/main"], {onMessage: OnMessage});
    document.body.dataset.ready = "true";
}

Start();
