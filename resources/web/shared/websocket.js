// A WebSocket to the web interface that carries JSON text frames and opens again when it drops.

const k_reconnectMs = 1000;

export class JsonSocket {
    /// path: "/console", or any other path for mailboxes. onFrame gets each parsed frame;
    /// onState gets true when the socket opens and false when it closes.
    constructor(path, {onFrame, onState}) {
        this.url = `${location.protocol === "https:" ? "wss" : "ws"}://${location.host}${path}`;
        this.onFrame = onFrame;
        this.onState = onState ?? (() => {});
        this.Open();
    }

    /// A text frame as it stands: a console's typed line.
    SendText(text) {
        if (this.socket.readyState !== WebSocket.OPEN)
            return false;
        this.socket.send(text);
        return true;
    }

    Send(value) {
        return this.SendText(JSON.stringify(value));
    }

    Open() {
        this.socket = new WebSocket(this.url);
        this.socket.addEventListener("open", () => this.onState(true));
        this.socket.addEventListener("close", () => {
            this.onState(false);
            setTimeout(() => this.Open(), k_reconnectMs);
        });
        this.socket.addEventListener("message", (event) => {
            if (typeof event.data !== "string")
                return;
            let frame;
            try {
                frame = JSON.parse(event.data);
            } catch {
                return;
            }
            this.onFrame(frame);
        });
    }
}
