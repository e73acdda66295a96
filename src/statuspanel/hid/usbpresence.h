#pragma once

// Whether particular USB devices are attached, from the kernel's list below GetSystemPath("/sys").

bool HasPartnerHeadset();
/// The partner's headset in its bootloader.
bool HasPartnerBootloader();
bool HasOnyxaHmd();
/// The headset's hub with nothing on it, and no headset.
bool HasOnyxaHubWithoutHeadset();
bool HasOwnDevice2104();
bool HasOwnDevice2050();
/// Any of the mixed-reality headsets of the three makers that build them.
bool HasHolographicHeadset();
