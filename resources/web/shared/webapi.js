// The web interface's JSON routes, each answer read once here.

/// The parsed answer of a GET; throws with the server's error text when the status is no success.
export async function GetJson(path) {
    return ReadAnswer(await fetch(path, {headers: {Accept: "application/json"}}));
}

/// POSTs the object as JSON, and gives the parsed answer, as GetJson does.
export async function PostJson(path, body) {
    return ReadAnswer(await fetch(path, {
        method: "POST",
        headers: {"Content-Type": "application/json", Accept: "application/json"},
        body: JSON.stringify(body),
    }));
}

async function ReadAnswer(response) {
    const text = await response.text();
    let value = null;
    try {
        value = text ? JSON.parse(text) : null;
    } catch {
        throw new Error(`${response.status} ${response.statusText}`);
    }
    if (!response.ok)
        throw new WebApiError(value?.error || `${response.status} ${response.statusText}`, value);
    return value;
}

/// A refused request: the message is the server's error text, the answer its whole reply.
export class WebApiError extends Error {
    constructor(message, answer) {
        super(message);
        this.answer = answer;
    }
}
