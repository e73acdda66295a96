// The server's input mailbox "web_input": the devices, an application's actions, and the
// binding files that may be chosen for them. Each call is a request on the page's mailboxes.

const k_inputMailbox = "web_input";
/// Finding the files of others may wait on the store client.
const k_queryTimeoutMs = 15000;

export class WebInput {
    constructor(mailboxes) {
        this.mailboxes = mailboxes;
    }

    /// {devices: [...], controller_types: [...]}
    GetState() {
        return this.mailboxes.Request(k_inputMailbox, {type: "vr_input_get_state"});
    }

    /// {success, action_manifest, bindings: {controller type: {current_binding_url}}}
    GetActions(appKey) {
        return this.mailboxes.Request(k_inputMailbox,
                                      {type: "vr_input_get_actions", app_key: appKey});
    }

    /// {success, configs: [{url, name, description, controller_type, ...}]}
    QueryConfigs(appKey, controllerType) {
        return this.mailboxes.Request(
            k_inputMailbox,
            {type: "vr_input_query_configs", app_key: appKey, controller_type: controllerType},
            k_queryTimeoutMs);
    }

    SelectConfig(appKey, controllerType, url) {
        return this.mailboxes.Request(
            k_inputMailbox,
            {type: "vr_input_select_config", app_key: appKey, controller_type: controllerType, url},
            k_queryTimeoutMs);
    }
}

/// The devices that are there, as the input server reports them.
export function ConnectedDevices(state) {
    return (state?.devices ?? []).filter((device) => device.is_connected !== false);
}
