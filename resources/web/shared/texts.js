// The runtime's texts, from the web interface's localization route. The runtime's own tokens are
// those of the root "system".

import {GetJson} from "./webapi.js";

let s_texts = {};

/// Loads the texts, then fills every element that names a token: data-token for its text,
/// data-token-placeholder and data-token-title for those attributes.
export async function LoadTexts(root = document) {
    s_texts = await GetJson("/api/localization/flat");
    ApplyTexts(root);
}

export function ApplyTexts(root) {
    for (const element of root.querySelectorAll("[data-token]"))
        element.textContent = Text(element.dataset.token);
    for (const element of root.querySelectorAll("[data-token-placeholder]"))
        element.placeholder = Text(element.dataset.tokenPlaceholder);
    for (const element of root.querySelectorAll("[data-token-title]"))
        element.title = Text(element.dataset.tokenTitle);
}

/// The text of a runtime token, with "%1$s", "%2$s" ... replaced by the arguments. A token
/// without a text is a fault of the page: it is reported, and shows as the bare token.
export function Text(token, ...args) {
    const text = s_texts[`{system}${token}`];
    if (text === undefined) {
        console.error(`No text for the token ${token}`);
        return token;
    }
    return args.reduce((result, arg, index) => result.replace(`%${index + 1}$s`, arg), text);
}
