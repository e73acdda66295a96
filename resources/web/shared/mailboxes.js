// Mailboxes of the system's registry, held by this page over the web interface's WebSocket.
// They are registered again whenever the socket opens again.

import {JsonSocket} from "./websocket.js";

export class MailboxSocket {
    /// names: the mailboxes to hold; a name without "/" joins that group under a unique name.
    /// onMessage(mailbox, message) gets what arrives for any of them.
    constructor(names, {onMessage, onState} = {}) {
        this.names = names;
        this.onMessage = onMessage ?? (() => {});
        this.onState = onState ?? (() => {});
        this.uniqueNames = new Map();
        this.answeredRegistrations = 0;
        this.pending = new Map();
        this.nextMessageId = 1;
        this.socket = new JsonSocket("/mailbox", {
            onFrame: (frame) => this.OnFrame(frame),
            onState: (open) => this.OnSocketState(open),
        });
    }

    /// Where answers to this page go: the unique name of its first mailbox once it is registered.
    get returnAddress() {
        return this.uniqueNames.get(this.names[0]) ?? null;
    }

    get ready() {
        return this.returnAddress !== null;
    }

    Send(destination, message) {
        const from = this.ready ? this.names[0] : undefined;
        return this.socket.Send({type: "mailbox_send", destination, message, from});
    }

    /// Sends a request and gives its answer, or throws when none comes in time.
    Request(destination, message, timeoutMs = 3000) {
        const messageId = this.nextMessageId++;
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.pending.delete(messageId);
                reject(new Error(`${destination}: no answer`));
            }, timeoutMs);
            this.pending.set(messageId, (answer) => {
                clearTimeout(timer);
                resolve(answer);
            });
            const sent = this.Send(destination, {...message, returnAddress: this.returnAddress,
                                                 message_id: messageId});
            if (!sent) {
                clearTimeout(timer);
                this.pending.delete(messageId);
                reject(new Error(`${destination}: not connected`));
            }
        });
    }

    OnSocketState(open) {
        this.uniqueNames.clear();
        this.answeredRegistrations = 0;
        if (open) {
            for (const name of this.names)
                this.socket.Send({type: "mailbox_register", name});
        } else {
            this.onState(false);
        }
    }

    OnFrame(frame) {
        if (frame.type === "mailbox_registered") {
            if (frame.error === 0)
                this.uniqueNames.set(frame.name, frame.unique_name || frame.name);
            else
                console.warn(`The mailbox ${frame.name} was refused: ${frame.error}`);
            // A refused name, such as one that another page holds, leaves the others working.
            if (++this.answeredRegistrations === this.names.length)
                this.onState(this.ready);
            return;
        }
        if (frame.type === "mailbox_send_failed") {
            console.warn(`A message to ${frame.name} was refused (${frame.error})`);
            return;
        }
        if (frame.type !== "mailbox_message")
            return;
        const message = frame.message;
        const answer = message && typeof message === "object" ? this.pending.get(message.message_id)
                                                              : undefined;
        if (answer) {
            this.pending.delete(message.message_id);
            answer(message);
            return;
        }
        this.onMessage(frame.mailbox, message);
    }
}
