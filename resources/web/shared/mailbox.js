// Mailboxes of the system's registry, held by a page over one WebSocket of the web interface.

import {JsonSocket} from "./websocket.js";

export class MailboxSocket {
    /// names: the mailboxes to hold; they are registered again each time the socket opens.
    /// handlers: {messageType: (message, mailbox) => ...}. onRegistered(name) follows a
    /// registration that the registry accepted.
    constructor(names, {handlers, onRegistered}) {
        this.names = names;
        this.handlers = handlers;
        this.onRegistered = onRegistered ?? (() => {});
        this.socket = new JsonSocket("/mailbox", {
            onFrame: (frame) => this.OnFrame(frame),
            onState: (open) => {
                if (!open)
                    return;
                for (const name of this.names)
                    this.socket.Send({type: "mailbox_register", name});
            },
        });
    }

    /// message: an object, sent as JSON; from: one of this page's mailboxes, for a reply.
    Send(destination, message, from) {
        return this.socket.Send({type: "mailbox_send", destination, message, from});
    }

    OnFrame(frame) {
        if (frame.type === "mailbox_registered") {
            if (frame.error === 0)
                this.onRegistered(frame.name);
            else
                console.error(`The mailbox ${frame.name} was refused: ${frame.error}`);
            return;
        }
        if (frame.type !== "mailbox_message" || typeof frame.message !== "object")
            return;
        const handler = this.handlers[frame.message?.type];
        if (handler)
            handler(frame.message, frame.mailbox);
    }
}
