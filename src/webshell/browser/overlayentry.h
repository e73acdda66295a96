#pragma once

#include <json/value.h>

#include <string>

// How one entry of the overlay list is read. An entry is the JSON object that names a view's
// page, how it is shown and when it starts; the view's name is its member name in the list.

/// "dashboard", "overlay" or "fallback": a view in the headset; "window": a desktop window.
/// An entry without a type is a window.
std::string GetEntryType(const Json::Value& entry);
bool IsOverlayType(const std::string& sType);

/// Whether the setting that the entry names under that key is on; the default when it names none.
/// A string names a key of section "lumetra"; an array of two names section and key. `sName` gets
/// the setting's name for the log.
bool CheckEntrySetting(const Json::Value& entry, const char* pchKey, bool bDefault,
                       std::string* psName = nullptr);

/// Whether the view starts as soon as its entry is added.
bool ShouldPreload(const Json::Value& entry);

/// Whether a message sent to this mailbox while nobody holds it starts the view. Case is ignored.
bool IsStartedByMailbox(const Json::Value& entry, const std::string& sMailbox);

/// Whether the entry is for a desktop page that a headset-only setup may leave out.
bool IsDesktopEntry(const Json::Value& entry);
