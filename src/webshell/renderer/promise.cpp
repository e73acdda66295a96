#include "webshell/renderer/promise.h"

#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

namespace {

/// The promise whose executor runs right now; only during its construction.
CV8Promise* g_pPromiseUnderConstruction = nullptr;

} // namespace

CV8Promise::CV8Promise(JSContextRef ctx) : m_context(JSContextGetGlobalContext(ctx)) {}

std::shared_ptr<CV8Promise> CV8Promise::Make(JSContextRef ctx) {
    std::shared_ptr<CV8Promise> pPromise(new CV8Promise(ctx));
    g_pPromiseUnderConstruction = pPromise.get();
    const JSValueRef promise =
        js::Evaluate(ctx, "new Promise( ZAZAVO._PromiseHook )", "c++ NewPromise", 0);
    g_pPromiseUnderConstruction = nullptr;
    if (promise)
        pPromise->m_promise = js::CProtectedValue(ctx, promise);
    return pPromise;
}

void CV8Promise::OnPromiseHook(JSContextRef ctx, JSValueRef resolve, JSValueRef reject) {
    if (!g_pPromiseUnderConstruction)
        return;
    g_pPromiseUnderConstruction->m_resolve = js::CProtectedValue(ctx, resolve);
    g_pPromiseUnderConstruction->m_reject = js::CProtectedValue(ctx, reject);
}

void CV8Promise::Settle(const js::CProtectedValue& function, JSValueRef value) {
    JSGlobalContextRef ctx = m_context.Get();
    if (!function || !CWebShellRendererHandler::Get().IsContextValid(ctx))
        return;
    JSObjectCallAsFunction(ctx, function.GetObject(), nullptr, 1, &value, nullptr);
}

namespace {

void PromiseHook(CWebShellRendererHandler&, JavascriptCall_t& call) {
    CV8Promise::OnPromiseHook(call.ctx, call.arguments[0], call.arguments[1]);
}

/// An already settled promise, for pages to test their own promise handling.
void TestPromise(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const std::shared_ptr<CV8Promise> pPromise = CV8Promise::Make(call.ctx);
    call.result = pPromise->GetPromise();
    if (JSValueToBoolean(call.ctx, call.arguments[0]))
        pPromise->Resolve(js::MakeString(call.ctx, "resolve"));
    else
        pPromise->Reject(js::MakeString(call.ctx, "reject"));
}

} // namespace

void AddPromiseBodies(MethodBodies_t& bodies) {
    bodies.emplace("_PromiseHook", &PromiseHook);
    bodies.emplace("TestPromise", &TestPromise);
}
