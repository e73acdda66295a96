#pragma once

#include "webshell/renderer/jsvalue.h"

#include <memory>

/// A promise that a bridge method hands to its page and settles later, from native code. It is
/// made by the page's own Promise constructor with ZAZAVO._PromiseHook as its executor, which
/// gives the promise its two functions.
class CV8Promise {
public:
    /// In the context of the calling page.
    static std::shared_ptr<CV8Promise> Make(JSContextRef ctx);

    JSValueRef GetPromise() const { return m_promise.Get(); }
    void Resolve(JSValueRef value) { Settle(m_resolve, value); }
    void Reject(JSValueRef value) { Settle(m_reject, value); }

    /// The executor's body: while a promise is made, keeps its two functions.
    static void OnPromiseHook(JSContextRef ctx, JSValueRef resolve, JSValueRef reject);

private:
    explicit CV8Promise(JSContextRef ctx);

    /// Nothing once the page's context is gone.
    void Settle(const js::CProtectedValue& function, JSValueRef value);

    js::CContextRef m_context;
    js::CProtectedValue m_promise;
    js::CProtectedValue m_resolve;
    js::CProtectedValue m_reject;
};
