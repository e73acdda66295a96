// The runtime's script bridge. The web helper gives it to its own pages only; in a person's
// browser there is none, and the pages fall back on the web interface's routes.

/// The bridge object, or null where the page has none.
export const Bridge = typeof globalThis.ZAZAVO === "object" ? globalThis.ZAZAVO : null;

/// Calls a bridge method and gives its result; a call that the runtime refuses is reported and
/// gives the fallback.
export function CallBridge(name, method, args = [], fallback = undefined) {
    const object = Bridge?.[name];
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

/// The key of the overlay that shows this page; null for a desktop window or a browser.
export function ThisOverlayKey() {
    if (!Bridge)
        return null;
    try {
        return Bridge.VROverlay.ThisOverlayKey() || null;
    } catch {
        return null;
    }
}

/// Hands the compositor the page's scene graph. An empty object takes it away.
export function ShowSceneGraph(sceneGraph) {
    if (Bridge)
        Bridge.UpdateSceneGraph(JSON.stringify(sceneGraph), []);
}
