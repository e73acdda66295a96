// A setting's row, to see and change it where it stands, shared by the pages that change
// settings. Where a row reads and writes is a store: the web interface's route, or the bridge.

import {GetJson, PostJson} from "./webapi.js";
import {Text} from "./texts.js";

/// The settings as the web interface's route reads and writes them.
export const k_routeSettingsStore = {
    async Write(section, key, value) {
        await PostJson("/api/settings", {section, key, value});
    },
    async Read(section, key) {
        const answer = await GetJson(`/api/settings?section=${encodeURIComponent(section)}` +
                                     `&key=${encodeURIComponent(key)}`);
        return answer.value;
    },
};

/// An input of the kind that the value's JSON type asks for: Read gives what it holds now,
/// Show puts a stored value back into it.
export function MakeSettingEditor(value) {
    const input = document.createElement("input");
    if (typeof value === "boolean") {
        input.type = "checkbox";
        input.checked = value;
        return {input, Read: () => input.checked, Show: (stored) => (input.checked = stored)};
    }
    if (typeof value === "number") {
        input.type = "number";
        input.step = "any";
        input.value = String(value);
        const Read = () => {
            const number = input.valueAsNumber;
            if (!Number.isFinite(number))
                throw new Error(Text("Web_Settings_NotANumber"));
            return number;
        };
        return {input, Read, Show: (stored) => (input.value = String(stored))};
    }
    input.type = "text";
    input.spellcheck = false;
    input.value = value ?? "";
    return {input, Read: () => input.value, Show: (stored) => (input.value = stored ?? "")};
}

function ShowStatus(statusText, text, kind) {
    statusText.textContent = text;
    statusText.className = kind;
}

/// Writes the value, then shows what the settings now hold, or why they refused it.
async function SaveSetting(store, section, key, editor, statusText) {
    try {
        await store.Write(section, key, editor.Read());
        editor.Show(await store.Read(section, key));
        ShowStatus(statusText, Text("Web_Settings_Saved"), "success");
    } catch (error) {
        ShowStatus(statusText, Text("Web_Settings_Error", error.message ?? String(error)), "error");
    }
}

/// A table row of the setting: its key, its editor, and a status that says how a save went.
/// A tick saves at once; a text or number with Enter or its button.
export function MakeSettingRow(store, section, key, value) {
    const row = document.createElement("tr");
    row.dataset.key = key;
    const keyCell = row.insertCell();
    keyCell.className = "key";
    keyCell.textContent = key;

    const editor = MakeSettingEditor(value);
    editor.input.setAttribute("aria-label", key);
    const valueCell = row.insertCell();
    valueCell.className = "value";
    valueCell.append(editor.input);

    const statusCell = row.insertCell();
    statusCell.className = "status";
    const statusText = document.createElement("span");
    const save = () => SaveSetting(store, section, key, editor, statusText);
    if (editor.input.type === "checkbox") {
        editor.input.addEventListener("change", save);
    } else {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = Text("Web_Settings_Set");
        button.addEventListener("click", save);
        editor.input.addEventListener("keydown", (event) => {
            if (event.key === "Enter")
                save();
        });
        statusCell.append(button);
    }
    statusCell.append(statusText);
    return row;
}
