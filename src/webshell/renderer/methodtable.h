#pragma once

#include "webshell/renderer/callbackregistry.h"
#include "webshell/renderer/javascriptfunction.h"

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

/// A method that takes one function and registers it for a type of callback.
struct CallbackMethod_t {
    const char* pchName;
    ECallbackType eType;
    bool bRequiresHMD; ///< Without a headset the method exists, but registers nothing.
};

/// A method with a body of its own.
struct GenericMethod_t {
    const char* pchName;
    bool bRequiresHMD;       ///< Without a headset the page does not see the method.
    const char* pchArgTypes; ///< Null: the body checks its own arguments.
};

std::span<const CallbackMethod_t> GetCallbackMethods();
std::span<const GenericMethod_t> GetGenericMethods();

/// The bodies of the generic methods by full name. A method without one throws, so that a page
/// never mistakes a missing feature for an answer.
using MethodBodies_t = std::unordered_map<std::string, CJSFunctionGeneric::Body_t>;
const MethodBodies_t& GetMethodBodies();

/// The methods that are objects of their own, made anew for each context.
std::vector<std::unique_ptr<IJavascriptFunction>> MakeNamedFunctions();

// Each file of bodies adds its own.
void AddPromiseBodies(MethodBodies_t& bodies);
void AddSettingsBodies(MethodBodies_t& bodies);
void AddOverlayBodies(MethodBodies_t& bodies);
void AddTransformBodies(MethodBodies_t& bodies);
void AddViewBodies(MethodBodies_t& bodies);
void AddPropertyBodies(MethodBodies_t& bodies);
void AddCallbackBodies(MethodBodies_t& bodies);
void AddMenuShellBodies(MethodBodies_t& bodies);
void AddApplicationBodies(MethodBodies_t& bodies);
void AddPathPropertyBodies(MethodBodies_t& bodies);
void AddPlayAreaBodies(MethodBodies_t& bodies);
void AddSystemBodies(MethodBodies_t& bodies);
void AddRuntimeManagementBodies(MethodBodies_t& bodies);
void AddScanlineBodies(MethodBodies_t& bodies);

/// The object with "unregister" that a registering method returns.
JSObjectRef MakeCallbackRegistrationObject(JSContextRef ctx, ECallbackType eType, int32_t nId);
