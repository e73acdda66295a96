// The developer's commands of the compositor's mailboxes, as they list them, each run with a
// click. What a mailbox lists is asked for again on every refresh.

import {MailboxSocket} from "../shared/mailboxes.js";
import {LoadTexts, Text} from "../shared/texts.js";

/// The mailboxes that list debug commands, with "get_debug_commands".
const k_mailboxes = ["scenemixer_mailbox", "scenemixer_systemlayer"];

let s_mailboxes;

function AddReply(text) {
    const item = document.createElement("li");
    item.textContent = text;
    document.getElementById("replies").prepend(item);
}

function RunCommand(mailbox, command) {
    if (s_mailboxes.Send(mailbox, {type: command}))
        AddReply(Text("Web_DebugCommands_Sent", command, mailbox));
    else
        AddReply(Text("Web_DebugCommands_NotConnected"));
}

function MakePanel(mailbox, commands) {
    const panel = document.createElement("section");
    panel.className = "box";
    panel.dataset.mailbox = mailbox;
    const title = document.createElement("h2");
    title.textContent = mailbox;
    const list = document.createElement("div");
    list.className = "commands";
    for (const command of commands) {
        const button = document.createElement("button");
        button.type = "button";
        button.dataset.command = command;
        button.textContent = command;
        button.addEventListener("click", () => RunCommand(mailbox, command));
        list.append(button);
    }
    if (commands.length === 0) {
        const none = document.createElement("p");
        none.className = "muted";
        none.textContent = Text("Web_DebugCommands_None");
        list.append(none);
    }
    panel.append(title, list);
    return panel;
}

async function ListCommands(mailbox) {
    try {
        const answer = await s_mailboxes.Request(mailbox, {type: "get_debug_commands"});
        return MakePanel(mailbox, (answer.commands ?? []).map((entry) => entry.command));
    } catch (error) {
        const panel = MakePanel(mailbox, []);
        panel.querySelector("p").textContent = Text("Web_DebugCommands_NoAnswer", mailbox);
        return panel;
    }
}

function ApplyFilter() {
    const filter = document.getElementById("filter").value.trim().toLowerCase();
    for (const button of document.querySelectorAll(".commands button"))
        button.hidden = filter !== "" && !button.dataset.command.includes(filter);
}

async function Refresh() {
    if (!s_mailboxes.ready)
        return;
    const panels = await Promise.all(k_mailboxes.map(ListCommands));
    document.getElementById("mailboxes").replaceChildren(...panels);
    ApplyFilter();
    document.body.dataset.ready = "true";
}

async function Start() {
    await LoadTexts();
    document.getElementById("message").textContent = Text("Web_DebugCommands_Connecting");
    s_mailboxes = new MailboxSocket(["debugcommands"], {
        onState: (open) => {
            document.getElementById("message").textContent =
                open ? "" : Text("Web_DebugCommands_Connecting");
            Refresh();
        },
        onMessage: (mailbox, message) => AddReply(JSON.stringify(message)),
    });
    const filter = document.getElementById("filter");
    filter.addEventListener("input", ApplyFilter);
    // Enter runs the first command that the filter leaves.
    filter.addEventListener("keydown", (event) => {
        if (event.key === "Enter")
            document.querySelector(".commands button:not([hidden])")?.click();
    });
    document.getElementById("refresh").addEventListener("click", Refresh);
}

Start();
