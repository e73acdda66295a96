// The binding chooser: for an application, the binding file in use for each kind of controller
// that is there, the others that may be chosen in its place, and the application's actions.
// The input server answers through "web_input"; "bindingui" says which application to show.

import {ThisOverlayKey} from "../shared/bridge.js";
import {MailboxSocket} from "../shared/mailboxes.js";
import {GetJson} from "../shared/webapi.js";
import {LoadTexts, Text} from "../shared/texts.js";
import {ConnectedDevices, WebInput} from "../shared/webinput.js";

let s_input;
let s_appKey = null;

function SetMessage(text) {
    document.getElementById("message").textContent = text;
}

async function ChooseConfig(appKey, controllerType, url, status) {
    try {
        const answer = await s_input.SelectConfig(appKey, controllerType, url);
        status.textContent = answer.success ? Text("Web_Binding_Chosen")
                                            : Text("Web_Binding_NotChosen");
        if (answer.success)
            await ShowApplication(appKey);
    } catch (error) {
        status.textContent = Text("Web_Binding_NotChosen");
    }
}

async function ListConfigs(appKey, controllerType, card) {
    const list = card.querySelector("ul");
    const status = card.querySelector(".status");
    status.textContent = Text("Web_Binding_Looking");
    try {
        const answer = await s_input.QueryConfigs(appKey, controllerType);
        const configs = answer.configs ?? [];
        list.replaceChildren(...configs.map((config) => {
            const item = document.createElement("li");
            item.textContent = config.name || config.url;
            const use = document.createElement("button");
            use.type = "button";
            use.textContent = Text("Web_Binding_Use");
            use.addEventListener("click", () => ChooseConfig(appKey, controllerType, config.url,
                                                             status));
            item.append(use);
            return item;
        }));
        status.textContent = configs.length === 0 ? Text("Web_Binding_NoConfigs") : "";
    } catch (error) {
        status.textContent = Text("Web_Binding_NoConfigs");
    }
}

function MakeControllerCard(appKey, controllerType, binding) {
    const card = document.createElement("article");
    card.className = "controller box";
    card.dataset.controllerType = controllerType;
    const title = document.createElement("h4");
    title.textContent = controllerType;
    const url = document.createElement("div");
    url.className = "url";
    url.textContent = binding?.current_binding_url || Text("Web_Binding_NoBinding");
    const choose = document.createElement("button");
    choose.type = "button";
    choose.textContent = Text("Web_Binding_Choose");
    choose.addEventListener("click", () => ListConfigs(appKey, controllerType, card));
    const status = document.createElement("span");
    status.className = "status muted";
    card.append(title, url, choose, status, document.createElement("ul"));
    return card;
}

async function ShowApplication(appKey) {
    s_appKey = appKey;
    for (const button of document.querySelectorAll("#applications button"))
        button.setAttribute("aria-current", String(button.dataset.appKey === appKey));
    const section = document.getElementById("application");
    try {
        const [actions, state] = await Promise.all([s_input.GetActions(appKey),
                                                    s_input.GetState()]);
        if (!actions.success) {
            section.hidden = true;
            SetMessage(Text("Web_Binding_NoActions", appKey));
            return;
        }
        const types = [...new Set(ConnectedDevices(state).map((device) => device.controller_type)
                                      .filter(Boolean))];
        document.getElementById("application-name").textContent = appKey;
        document.getElementById("controllers").replaceChildren(
            ...types.map((type) => MakeControllerCard(appKey, type, actions.bindings?.[type])));
        const manifestActions = actions.action_manifest?.actions ?? [];
        document.getElementById("actions").replaceChildren(...manifestActions.map((action) => {
            const item = document.createElement("li");
            item.textContent = action.name;
            return item;
        }));
        section.hidden = false;
        SetMessage(types.length === 0 ? Text("Web_Devices_None") : "");
    } catch (error) {
        section.hidden = true;
        SetMessage(Text("Web_Binding_LoadFailed", error.message));
    }
}

async function ListApplications() {
    const nav = document.getElementById("applications");
    try {
        const applications = await GetJson("/api/applications");
        nav.replaceChildren(...applications.map((application) => {
            const button = document.createElement("button");
            button.type = "button";
            button.dataset.appKey = application.app_key;
            button.textContent = application.name || application.app_key;
            button.addEventListener("click", () => ShowApplication(application.app_key));
            return button;
        }));
        if (applications.length === 0)
            SetMessage(Text("Web_Applications_None"));
    } catch (error) {
        SetMessage(Text("Web_Applications_LoadFailed", error.message));
    }
}

function OnMessage(mailbox, message) {
    if (message?.type === "show_app_binding" && message.app_key) {
        ShowApplication(message.app_key);
    } else if (message?.type === "show_app_select") {
        s_appKey = null;
        document.getElementById("application").hidden = true;
        ListApplications();
    }
}

async function Start() {
    await LoadTexts();
    // In the dashboard the page is also the owner of the view's own mailbox.
    const names = ["controllerbinding", "bindingui"];
    if (ThisOverlayKey())
        names.push("controllerbinding/main");
    const mailboxes = new MailboxSocket(names, {
        onMessage: OnMessage,
        onState: (open) => open && s_appKey && ShowApplication(s_appKey),
    });
    s_input = new WebInput(mailboxes);
    await ListApplications();
    document.body.dataset.ready = "true";
}

Start();
