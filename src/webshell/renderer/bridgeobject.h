#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

// The page's ZAZAVO object: a tree of namespace objects whose leaves are the bridge methods. Every
// method is one native function that dispatches by its name and the namespace of its `this`, so a
// method taken off its namespace object and called alone is not found, and returns undefined.

/// Adds "VROverlay.SetFlag" as the function SetFlag of the namespace object VROverlay, making
/// that object when it is missing. A piece taken by a value that is no object is thrown into the
/// page as an error, and the name is skipped.
void AddMethodToBridgeObject(JSContextRef ctx, JSObjectRef bridgeObject,
                             const std::string& sFullName);

/// Throws the message into the page's context without a caller that would catch it: only the
/// engine's own reporting sees it.
void ThrowIntoPage(JSContextRef ctx, const std::string& sMessage);
