#pragma once

/// What a page may ask of the machine itself.
enum class EMachinePower {
    PowerOff,
    Reboot,
};

/// Asks the login manager on the system bus to power the machine off or restart it, as a person
/// at its desktop could: at once where the manager allows this user to, after the person has
/// confirmed where it must ask. Nothing happens where it allows neither. False, after a log line,
/// when nothing was asked or the manager refused.
bool RequestMachinePower(EMachinePower ePower);
