// A console of the running system: the log lines that its processes send, the buffered ones
// first, and lines typed for its mailboxes ("help" says how).

import {LoadTexts, Text} from "../shared/texts.js";
import {JsonSocket} from "../shared/websocket.js";

/// The oldest lines go once there are more, so that a long session stays light.
const k_maxLines = 5000;

/// A process sends its buffered lines again to each console that opens, so after a reconnect
/// those already shown are dropped: the same process, level and text, kept at about the same
/// time since that process started (a restarted one has started its count anew).
const k_sameLineMs = 50;

/// The log file's prefix of each line, which the time and source columns show already.
const k_linePrefix = /^\w{3} \w{3} \d{2} \d{4} [\d:]{8}\.\d{3} \[\w+\] - /;

const s_lines = document.getElementById("lines");
const s_filter = document.getElementById("process-filter");
const s_processes = new Set();

/// Log lines of earlier connections by key, with their times, each matched once at most.
let s_shownBefore = new Map();

function IsFollowing() {
    return s_lines.scrollHeight - s_lines.scrollTop - s_lines.clientHeight < 24;
}

/// kind: "error", "warning", "typed", "reply" or "" for an ordinary line. A log line has a key
/// and its milliseconds, by which a second copy is known.
function AddLine({time, source, text, kind, key, milliseconds}) {
    const follow = IsFollowing();
    const line = document.createElement("li");
    line.className = kind;
    line.dataset.source = source;
    if (key !== undefined) {
        line.dataset.key = key;
        line.dataset.milliseconds = String(milliseconds);
    }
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

function RememberShownLines() {
    s_shownBefore = new Map();
    for (const line of s_lines.querySelectorAll("li[data-key]")) {
        const times = s_shownBefore.get(line.dataset.key) ?? [];
        times.push(Number(line.dataset.milliseconds));
        s_shownBefore.set(line.dataset.key, times);
    }
}

/// Whether the line was shown before the reconnect; a match is used up.
function WasShownBefore(key, milliseconds) {
    const times = s_shownBefore.get(key);
    const index = times?.findIndex((shown) => Math.abs(shown - milliseconds) <= k_sameLineMs);
    if (index === undefined || index < 0)
        return false;
    times.splice(index, 1);
    return true;
}

function OnLogMessage(frame) {
    const source = String(frame.sLogName ?? "");
    const kind = String(frame.sLogLevel ?? "");
    const text = String(frame.sMessage ?? "").replace(k_linePrefix, "").replace(/\n$/, "");
    const milliseconds = Number(frame.nTimestamp);
    const key = JSON.stringify([source, kind, text]);
    if (WasShownBefore(key, milliseconds))
        return;
    AddProcess(source);
    AddLine({time: FormatTime(milliseconds), source, text, kind, key, milliseconds});
}

function OnFrame(frame) {
    if (frame.sType === "logmessage") {
        OnLogMessage(frame);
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
    const socket = new JsonSocket("/console", {
        onFrame: OnFrame,
        onState: (connected) => {
            if (connected)
                RememberShownLines();
            ShowConnection(connected);
        },
    });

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
