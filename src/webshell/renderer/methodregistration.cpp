#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

namespace {

/// The object a registering method returns; its "unregister" removes the registration at the
/// end of the next frame.
using Registration_t = std::pair<ECallbackType, int32_t>;

JSValueRef Unregister(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t,
                      const JSValueRef[], JSValueRef*) {
    if (const auto* pRegistration = static_cast<Registration_t*>(JSObjectGetPrivate(function)))
        CWebShellRendererHandler::Get().Callbacks().QueueUnregistration(pRegistration->first,
                                                                        pRegistration->second);
    return JSValueMakeUndefined(ctx);
}

JSClassRef UnregisterClass() {
    static const JSClassRef s_class =
        js::MakeOwningClass<Registration_t>("unregister", &Unregister);
    return s_class;
}

JSObjectRef MakeRegistrationObject(JSContextRef ctx, ECallbackType eType, int32_t nId) {
    JSObjectRef result = JSObjectMake(ctx, nullptr, nullptr);
    js::SetProperty(ctx, result, "unregister",
                    JSObjectMake(ctx, UnregisterClass(), new Registration_t(eType, nId)));
    return result;
}

CJSFunctionGeneric::Body_t MakeCallbackBody(const CallbackMethod_t& method) {
    return [method](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        if (method.bRequiresHMD && !handler.HasHMD())
            return;
        const JSValueRef function = call.arguments[0];
        const int32_t nId =
            handler.RegisterCallback(method.eType, call.ctx, call.thisObject, function, 0);
        call.result = MakeRegistrationObject(call.ctx, method.eType, nId);
        if (const auto arguments = handler.GetCurrentCallbackValue(method.eType, call.ctx))
            JSObjectCallAsFunction(call.ctx, js::AsObject(call.ctx, function), call.thisObject,
                                   arguments->size(), arguments->data(), nullptr);
    };
}

CJSFunctionGeneric::Body_t MakeUnbuiltBody() {
    return [](CWebShellRendererHandler&, JavascriptCall_t& call) {
        call.sException = "not available in this version of the runtime";
    };
}

} // namespace

JSObjectRef MakeCallbackRegistrationObject(JSContextRef ctx, ECallbackType eType, int32_t nId) {
    return MakeRegistrationObject(ctx, eType, nId);
}

const MethodBodies_t& GetMethodBodies() {
    static const MethodBodies_t s_bodies = [] {
        MethodBodies_t bodies;
        AddPromiseBodies(bodies);
        AddSettingsBodies(bodies);
        AddOverlayBodies(bodies);
        AddTransformBodies(bodies);
        AddViewBodies(bodies);
        AddPropertyBodies(bodies);
        AddCallbackBodies(bodies);
        AddMenuShellBodies(bodies);
        AddApplicationBodies(bodies);
        AddPathPropertyBodies(bodies);
        AddPlayAreaBodies(bodies);
        AddSystemBodies(bodies);
        AddRuntimeManagementBodies(bodies);
        AddScanlineBodies(bodies);
        return bodies;
    }();
    return s_bodies;
}

void CWebShellRendererHandler::RegisterMethods() {
    for (auto& pFunction : MakeNamedFunctions())
        AddNamedFunction(std::move(pFunction));
    for (const CallbackMethod_t& method : GetCallbackMethods())
        AddFunction(method.pchName, false, "f", MakeCallbackBody(method));
    const MethodBodies_t& bodies = GetMethodBodies();
    for (const GenericMethod_t& method : GetGenericMethods()) {
        const auto it = bodies.find(method.pchName);
        CJSFunctionGeneric::Body_t body = it != bodies.end() ? it->second : MakeUnbuiltBody();
        if (method.pchArgTypes)
            AddFunction(method.pchName, method.bRequiresHMD, method.pchArgTypes, std::move(body));
        else
            AddUncheckedFunction(method.pchName, method.bRequiresHMD, std::move(body));
    }
}
