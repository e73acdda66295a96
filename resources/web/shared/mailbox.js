// Mailboxes of the system's registry, held by a page over one WebSocket to the web interface. The
// names are registered again each time the socket opens anew.

import {JsonSocket} from "./websocket.js";

export class PageMailboxes {
    /// names: the mailboxes to hold. onMessage(mailbox, message) gets each message, parsed when it
    /// is JSON; onRegistered(name, error) each answer to a registration, error 0 on success.
    constructor(names, {onMessage, onRegistered}) {
        this.names = names;
        this.onMessage = onMessage;
        this.onRegistered = onRegistered ?? (() => {});
        this.socket = new JsonSocket("/mailbox", {
            onFrame: (frame) => this.OnFrame(frame),
            onState: (open) => open && this.RegisterAll(),
        });
    }

    /// Sends the message to a mailbox or group, from the first of ours; false while not connected.
    Send(destination, message) {
        return this.socket.Send({type: "mailbox_send", destination, message, from: this.names[0]});
    }

    RegisterAll() {
        for (const name of this.names)
            this.socket.Send({type: "mailbox_register", name});
    }

    OnFrame(frame) {
        if (frame.type === "mailbox_message")
            this.onMessage(frame.mailbox, frame.message);
        else if (frame.type === "mailbox_registered")
            this.onRegistered(frame.name, frame.error);
        else if (frame.type === "mailbox_send_failed")
            console.warn(`A message to ${frame.name} was refused (${frame.error})`);
    }
}
