// The runtime's script bridge, which the web helper gives the pages of the web interface that it
// shows. A page in a browser has none.

/// The bridge's object of that name ("VRKeyboard", "MenuShellManager", ...), or null.
export function Bridge(name) {
    return globalThis.ZAZAVO?.[name] ?? null;
}

/// Calls a bridge method and gives its result; a call that the runtime refuses is reported and
/// gives the fallback.
export function CallBridge(name, method, args = [], fallback = undefined) {
    const object = Bridge(name);
    if (!object || typeof object[method] !== "function") {
        console.error(`The bridge has no ${name}.${method}`);
        return fallback;
    }
    try {
        return object[method](...args);
    } catch (error) {
        console.error(error.message);
        return fallback;
    }
}
