#include "webshell/renderer/bridgeobject.h"

#include "vrcore/strings.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <vector>

namespace {

/// A namespace object carries its dotted path, so that its methods know their full name.
JSClassRef NamespaceClass() {
    static const JSClassRef s_class = js::MakeOwningClass<std::string>("BridgeNamespace");
    return s_class;
}

std::string FunctionName(JSContextRef ctx, JSObjectRef function) {
    return js::ToString(ctx, js::GetProperty(ctx, function, "name"));
}

JSValueRef Execute(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
                   size_t unArgumentCount, const JSValueRef arguments[], JSValueRef* pException) {
    std::string sFullName = FunctionName(ctx, function);
    if (thisObject && JSValueIsObjectOfClass(ctx, thisObject, NamespaceClass())) {
        if (const auto* psPath = static_cast<const std::string*>(JSObjectGetPrivate(thisObject)))
            sFullName = *psPath + "." + sFullName;
    }
    JavascriptCall_t call{ctx, thisObject, {arguments, unArgumentCount}};
    if (!CWebShellRendererHandler::Get().Dispatch(sFullName, call))
        return JSValueMakeUndefined(ctx);
    if (call.thrownValue) {
        *pException = call.thrownValue;
        return nullptr;
    }
    if (!call.sException.empty()) {
        *pException = js::MakeError(ctx, call.sException);
        return nullptr;
    }
    return call.result ? call.result : JSValueMakeUndefined(ctx);
}

JSObjectRef MakeMethod(JSContextRef ctx, const std::string& sName) {
    JSStringRef name = JSStringCreateWithUTF8CString(sName.c_str());
    JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, name, &Execute);
    JSStringRelease(name);
    return function;
}

} // namespace

void AddMethodToBridgeObject(JSContextRef ctx, JSObjectRef bridgeObject,
                             const std::string& sFullName) {
    if (sFullName.empty()) {
        ThrowIntoPage(ctx, "Failed to register method with empty name");
        return;
    }
    const std::vector<std::string> pieces = SplitString(sFullName, '.');
    JSObjectRef current = bridgeObject;
    std::string sPath;
    for (size_t unPiece = 0; unPiece + 1 < pieces.size(); ++unPiece) {
        const std::string& sPiece = pieces[unPiece];
        sPath += (unPiece ? "." : "") + sPiece;
        const JSValueRef existing = js::GetProperty(ctx, current, sPiece.c_str());
        if (JSObjectRef child = js::AsObject(ctx, existing)) {
            current = child;
        } else if (!JSValueIsUndefined(ctx, existing)) {
            ThrowIntoPage(ctx, "Failed to register method " + sFullName + ": " + sPiece +
                                   " already exists");
            return;
        } else {
            JSObjectRef child = JSObjectMake(ctx, NamespaceClass(), new std::string(sPath));
            js::SetProperty(ctx, current, sPiece.c_str(), child);
            current = child;
        }
    }
    js::SetProperty(ctx, current, pieces.back().c_str(), MakeMethod(ctx, pieces.back()));
}

void ThrowIntoPage(JSContextRef ctx, const std::string& sMessage) {
    js::Evaluate(ctx, "throw '" + sMessage + "'", {}, 0);
}
