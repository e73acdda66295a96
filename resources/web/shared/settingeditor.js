// An editor for a setting's value, shared by the pages that change settings.

import {Text} from "./texts.js";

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
