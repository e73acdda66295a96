// The headset's keyboard. It is the runtime's keyboard overlay: shown for an application or for
// an overlay that asked for text, it writes what is typed back to the runtime, which hands it to
// the one that asked, and offers words that complete the one being typed.

import {Bridge, CallBridge} from "../shared/bridge.js";
import {GetJson} from "../shared/webapi.js";
import {LoadTexts, Text} from "../shared/texts.js";

/// The suggestions' language, whose dictionary the runtime keeps.
const k_language = "en";
const k_maxSuggestions = 3;

/// Bits of the request's flags: deliver each typed character (else the runtime hands over the
/// whole text, and the one that asked reads it).
const k_flagTypedCharacters = 1;
const k_lineModeMultiple = 1;
const k_inputModePassword = 1;

/// What the runtime's keyboard events carry for keys that are no character.
const k_backspace = "\b";
const k_lineFeed = "\n";

const s_typed = document.getElementById("typed");
const s_suggestionBar = document.getElementById("suggestions");
const s_keys = document.getElementById("keys");

const s_state = {
    layout: null,
    layer: "letters",
    shift: false,
    /// The request's, from the last keyboard information.
    typedCharacters: false,
    multipleLines: false,
    password: false,
    /// What has been typed since the keyboard opened, with the text it was opened with.
    text: "",
    suggestions: false,
};

function CodePoints(text) {
    return Array.from(text);
}

/// The word being typed: the letters at the end of the text.
function CurrentWord() {
    const match = /[\p{L}\p{N}']+$/u.exec(s_state.text);
    return match ? match[0] : "";
}

/// Hands the change to the runtime: the characters typed, or the whole text.
function Deliver(typed) {
    CallBridge("VRKeyboard", "SetKeyboardText", [s_state.typedCharacters ? typed : s_state.text]);
}

function Type(characters) {
    s_state.text += characters;
    Deliver(characters);
    Refresh();
}

/// Takes the last characters away, as many as there are.
function EraseCharacters(count) {
    const points = CodePoints(s_state.text);
    const erased = Math.min(count, points.length);
    if (erased === 0)
        return;
    s_state.text = points.slice(0, points.length - erased).join("");
    // The one that asked for typed characters edits its own text: one backspace for each.
    Deliver(k_backspace.repeat(erased));
    Refresh();
}

/// What the one that asked edits may be longer than what was typed here.
function Backspace() {
    if (s_state.typedCharacters && s_state.text === "") {
        Deliver(k_backspace);
        return;
    }
    EraseCharacters(1);
}

function Finish() {
    CallBridge("MenuShellManager", "SendKeyboardDone");
    CallBridge("MenuShellManager", "CloseKeyboard");
}

const k_actions = {
    backspace: Backspace,
    enter: () => (s_state.multipleLines ? Type(k_lineFeed) : Finish()),
    space: () => Type(" "),
    shift: () => {
        s_state.shift = !s_state.shift;
        BuildKeys();
    },
    layer: (key) => {
        s_state.layer = key.layer;
        s_state.shift = false;
        BuildKeys();
    },
    close: () => CallBridge("MenuShellManager", "CloseKeyboard"),
    done: Finish,
};

function KeyCharacters(character) {
    return s_state.shift ? character.toLocaleUpperCase() : character;
}

function PressKey(key) {
    if (typeof key === "string") {
        Type(KeyCharacters(key));
        if (s_state.shift) {
            s_state.shift = false;
            BuildKeys();
        }
        return;
    }
    k_actions[key.action](key);
}

/// Each row is centred; a key is as wide as its units, a row as high as the layout says.
function BuildKeys() {
    const {key_top: top, key_unit: unit, row_height: rowHeight, pixel_size: size} = s_state.layout;
    const rows = s_state.layout.layers[s_state.layer];
    s_keys.replaceChildren();
    rows.forEach((row, rowIndex) => {
        const width = row.reduce((sum, key) => sum + (key.width ?? 1), 0);
        let left = (size[0] - width * unit) / 2;
        for (const key of row) {
            const keyWidth = (key.width ?? 1) * unit;
            const button = document.createElement("button");
            button.type = "button";
            button.className = typeof key === "string" ? "key" : `key action ${key.action}`;
            if (key.action === "shift" && s_state.shift)
                button.classList.add("on");
            button.textContent = typeof key === "string" ? KeyCharacters(key) : Text(key.token);
            Object.assign(button.style, {
                left: `${left + 4}px`,
                top: `${top + rowIndex * rowHeight + 4}px`,
                width: `${keyWidth - 8}px`,
                height: `${rowHeight - 8}px`,
            });
            // The press, not the click: a key goes off once, where the laser went down.
            button.addEventListener("mousedown", (event) => {
                event.preventDefault();
                PressKey(key);
            });
            s_keys.append(button);
            left += keyWidth;
        }
    });
}

/// The word replaces the one being typed, and a space follows it.
function UseSuggestion(word) {
    EraseCharacters(CodePoints(CurrentWord()).length);
    Type(`${word} `);
}

function ShowSuggestions() {
    s_suggestionBar.replaceChildren();
    if (!s_state.suggestions || s_state.password)
        return;
    const words =
        CallBridge("VRKeyboard", "GetSuggestions", [CurrentWord(), k_maxSuggestions], null);
    for (const word of words ?? []) {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = word;
        button.addEventListener("mousedown", (event) => {
            event.preventDefault();
            UseSuggestion(word);
        });
        s_suggestionBar.append(button);
    }
}

function Refresh() {
    s_typed.textContent = s_state.password ? "\u2022".repeat(CodePoints(s_state.text).length)
                                           : s_state.text.split(k_lineFeed).at(-1);
    ShowSuggestions();
}

/// The runtime's keyboard state: each time it is shown, the request and its text start anew.
function OnKeyboardInfo(info) {
    if (!info?.visible)
        return;
    s_state.typedCharacters = (info.keyboardFlags & k_flagTypedCharacters) !== 0;
    s_state.multipleLines = info.lineMode === k_lineModeMultiple;
    s_state.password = info.inputMode === k_inputModePassword;
    s_state.text = s_state.typedCharacters
                       ? ""
                       : CallBridge("MenuShellManager", "GetKeyboardBuffer", [], "");
    s_state.layer = "letters";
    s_state.shift = false;
    BuildKeys();
    Refresh();
}

async function Start() {
    await LoadTexts();
    s_state.layout = await GetJson("layout.json");
    BuildKeys();
    if (!Bridge?.MenuShellManager) {
        console.error("The keyboard works only in the headset");
        return;
    }
    CallBridge("MenuShellManager", "SetKeyboardOverlayToThis");
    CallBridge("VRKeyboard", "LoadSuggestionsForLanguage", [k_language]);
    s_state.suggestions = CallBridge("VRKeyboard", "GetSuggestions", ["", 0], null) !== null;
    ZAZAVO.RegisterForKeyboardInfoChangedEvents(OnKeyboardInfo);
    Refresh();
    document.title = Text("Web_Keyboard_Title");
}

Start().catch((error) => console.error(`The keyboard did not start: ${error.message}`));
