#pragma once

#include "tandril/events.h"
#include "webshell/renderer/javascriptargs.h"

#include <JavaScriptCore/JavaScript.h>

#include <functional>
#include <optional>
#include <span>
#include <string>

class CWebShellRendererHandler;

/// One call of a bridge method from a page, in the page's own context.
struct JavascriptCall_t {
    JSContextRef ctx;
    JSObjectRef thisObject;
    std::span<const JSValueRef> arguments;

    /// Left null, the call returns undefined.
    JSValueRef result = nullptr;
    /// Left empty, the call succeeds; else the page gets an Error with the method's name, "(): "
    /// and this text.
    std::string sException;
    /// A value that the call throws as it is, without the method's name (settings errors).
    JSValueRef thrownValue = nullptr;
};

/// One entry of the bridge's method table, under its full dotted name.
class IJavascriptFunction {
public:
    virtual ~IJavascriptFunction() = default;

    virtual const std::string& GetName() const = 0;
    /// Entered into the table only when the page's process has a headset.
    virtual bool RequiresHMD() const = 0;
    /// Sees every runtime event through OnEvent, once per frame.
    virtual bool WantsEvents() const { return false; }
    virtual void OnEvent(const vr::VREvent_t&) {}
    virtual void Invoke(CWebShellRendererHandler& handler, JavascriptCall_t& call) = 0;
};

/// A method whose body is a callable, with the kinds of its arguments checked before it runs.
class CJSFunctionGeneric final : public IJavascriptFunction {
public:
    using Body_t = std::function<void(CWebShellRendererHandler&, JavascriptCall_t&)>;

    /// Without kinds the body checks its own arguments.
    CJSFunctionGeneric(std::string sName, bool bRequiresHMD,
                       std::optional<JavascriptArgTypes_t> types, Body_t body);

    const std::string& GetName() const override { return m_sName; }
    bool RequiresHMD() const override { return m_bRequiresHMD; }
    void Invoke(CWebShellRendererHandler& handler, JavascriptCall_t& call) override;

    bool CheckArguments(JSContextRef ctx, std::span<const JSValueRef> arguments) const;

private:
    std::string m_sName;
    bool m_bRequiresHMD;
    Body_t m_body;
    bool m_bCheckArguments;
    JavascriptArgTypes_t m_types;
    std::string m_sArgumentError;
};
