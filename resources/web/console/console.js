// A console of the running system: the log lines that its processes send, the buffered ones
// first, and lines typed for its mailboxes ("help" says how).

import {LoadTexts, Text} from "../shared/texts.js";
import {JsonSocket} from "../shared/websocket.js";

/// The oldest lines go once there are more, so that a long session stays light.
const k_maxLines = 5000;

const s_lines = document.getElementById("lines");
const s_filter = document.getElementById("process-filter");
const s_processes = new Set();

function IsFollowing() {
    return s_lines.scrollHeight - s_lines.scrollTop - s_lines.clientHeight < 24;
}

/// kind: "error", "warning", "typed", "reply" or "" for an ordinary line.
function AddLine({time, source, text, kind}) {
    const follow = IsFollowing();
    const line = document.createElement("li");
    line.className = kind;
    line.dataset.source = source;
    for (const [className, content] of [["time", time], ["source", source], ["text", text]]) {
        const cell = document.createElement("span");
        cell.className = className;
        cell.textContent = content;
        line.append(cell);
    }
    line.hidden = s_filter.value !== "" && s_filter.value !== source;
    s_lines.append(line);
    while (s_lines.childElementCount > k_maxLines)
        s_lines.firstElementChild.remove();
    if (follow)
        s_lines.scrollTop = s_lines.scrollHeight;
}

function AddProcess(name) {
    if (!name || s_processes.has(name))
        return;
    s_processes.add(name);
    const option = document.createElement("option");
    option.value = option.textContent = name;
    const later = [...s_filter.options].slice(1).find((existing) => existing.value > name);
    s_filter.insertBefore(option, later ?? null);
}

/// nTimestamp is in milliseconds.
function FormatTime(milliseconds) {
    return Number.isFinite(milliseconds) ? (milliseconds / 1000).toFixed(3) : "";
}

function OnFrame(frame) {
    if (frame.sType === "logmessage") {
        AddProcess(frame.sLogName);
        AddLine({time: FormatTime(frame.nTimestamp), source: frame.sLogName ?? "",
                 text: (frame.sMessage ?? "").replace(/\n$/, ""), kind: frame.sLogLevel ?? ""});
    } else if (frame.sType === "reply") {
        AddLine({time: "", source: "", text: String(frame.sMessage ?? ""), kind: "reply"});
    }
}

function ShowConnection(connected) {
    const connection = document.getElementById("connection");
    connection.textContent = Text(connected ? "Web_Console_Connected" : "Web_Console_Disconnected");
    connection.classList.toggle("connected", connected);
    document.body.dataset.connected = String(connected);
}

async function Start() {
    await LoadTexts();
    ShowConnection(false);
    const socket = new JsonSocket("/console", {onFrame: OnFrame, onState: ShowConnection});

    const command = document.getElementById("command");
    document.getElementById("command-form").addEventListener("submit", (event) => {
        event.preventDefault();
        const line = command.value.trim();
        if (!line)
            return;
        if (socket.SendText(line)) {
            AddLine({time: "", source: "", text: `> ${line}`, kind: "typed"});
            command.value = "";
        } else {
            AddLine({time: "", source: "", text: Text("Web_Console_NotSent", line), kind: "error"});
        }
    });
    s_filter.addEventListener("change", () => {
        for (const line of s_lines.children)
            line.hidden = s_filter.value !== "" && s_filter.value !== line.dataset.source;
    });
    document.getElementById("clear").addEventListener("click", () => s_lines.replaceChildren());
}

Start();
