#pragma once

#include "sdlpads/virtualpad.h"

#include "vrcommon/mailbox/vrmailbox.h"

#include <map>

/// The mailbox "sim/gamepads", through which a test plugs pads in and out and moves them. Each
/// request gets a reply of the same type, with "error" set when it failed:
///
///     attach {name, vendor, product, rumble} -> {pad, guid}
///     detach {pad}
///     button {pad, button, down}
///     axis   {pad, axis, value}
///     rumbles {pad}                    -> {rumbles: [{low, high, us}]}
///
/// Pumped on the server's frame thread.
class CPadCommands {
public:
    static constexpr char k_pchMailbox[] = "sim/gamepads";

    explicit CPadCommands(vr::IVRDriverLog& log);
    ~CPadCommands();

    void Pump() { m_mailbox.PumpMessages(); }

private:
    using Command_t = Json::Value (CPadCommands::*)(const Json::Value& request);
    void Handle(Command_t command, const Json::Value& request);

    Json::Value Attach(const Json::Value& request);
    Json::Value Detach(const Json::Value& request);
    Json::Value MoveButton(const Json::Value& request);
    Json::Value MoveAxis(const Json::Value& request);
    Json::Value ListRumbles(const Json::Value& request);
    CVirtualPad* FindPad(const Json::Value& request) const;

    vr::IVRDriverLog& m_log;
    CVRMailbox m_mailbox;
    int m_nNextPadId = 1;
    std::map<int, std::unique_ptr<CVirtualPad>> m_pads;
};
