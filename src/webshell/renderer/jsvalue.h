#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Small helpers over JavaScriptCore's C interface, which the bridge uses because it hands a
// function its `this` object. Every call runs on the web process's main thread.
namespace js {

std::string ToString(JSContextRef ctx, JSValueRef value);
JSValueRef MakeString(JSContextRef ctx, std::string_view svText);
JSObjectRef MakeError(JSContextRef ctx, std::string_view svMessage);

/// Undefined when the property is missing.
JSValueRef GetProperty(JSContextRef ctx, JSObjectRef object, const char* pchName);
/// Writable, enumerable and configurable.
void SetProperty(JSContextRef ctx, JSObjectRef object, const char* pchName, JSValueRef value);

/// Null when the value is no object.
JSObjectRef AsObject(JSContextRef ctx, JSValueRef value);
bool IsFunction(JSContextRef ctx, JSValueRef value);
/// A number that a 32-bit signed, or unsigned, integer holds exactly.
bool IsInt32(JSContextRef ctx, JSValueRef value);
bool IsUint32(JSContextRef ctx, JSValueRef value);
double ToNumber(JSContextRef ctx, JSValueRef value);
/// The object's "number" member; empty when it is missing or no number.
std::optional<double> GetNumber(JSContextRef ctx, JSObjectRef object, const char* pchName);

/// Runs a script; its result, or null after an exception, which is dropped.
JSValueRef Evaluate(JSContextRef ctx, std::string_view svScript, std::string_view svSourceName,
                    int nLine);

/// A class whose objects each own one T, deleted with the object; callable when given a call.
template <class T>
JSClassRef MakeOwningClass(const char* pchName, JSObjectCallAsFunctionCallback pfnCall = nullptr) {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = pchName;
    definition.finalize = [](JSObjectRef object) {
        delete static_cast<T*>(JSObjectGetPrivate(object));
    };
    definition.callAsFunction = pfnCall;
    return JSClassCreate(&definition);
}

/// A value kept from garbage collection while it is held.
class CProtectedValue {
public:
    CProtectedValue() = default;
    CProtectedValue(JSContextRef ctx, JSValueRef value);
    CProtectedValue(CProtectedValue&& other) noexcept
        : m_ctx(std::exchange(other.m_ctx, nullptr)),
          m_value(std::exchange(other.m_value, nullptr)) {}
    CProtectedValue& operator=(CProtectedValue&& other) noexcept;
    ~CProtectedValue() { Reset(); }

    void Reset();
    JSValueRef Get() const { return m_value; }
    JSObjectRef GetObject() const { return const_cast<JSObjectRef>(m_value); }
    explicit operator bool() const { return m_value != nullptr; }

private:
    JSGlobalContextRef m_ctx = nullptr;
    JSValueRef m_value = nullptr;
};

/// A global context kept alive while it is held; it says nothing about whether its page still
/// shows it.
class CContextRef {
public:
    CContextRef() = default;
    explicit CContextRef(JSGlobalContextRef ctx)
        : m_ctx(ctx ? JSGlobalContextRetain(ctx) : nullptr) {}
    CContextRef(const CContextRef& other) : CContextRef(other.m_ctx) {}
    CContextRef& operator=(const CContextRef& other) {
        CContextRef copy(other);
        std::swap(m_ctx, copy.m_ctx);
        return *this;
    }
    ~CContextRef() {
        if (m_ctx)
            JSGlobalContextRelease(m_ctx);
    }
    JSGlobalContextRef Get() const { return m_ctx; }

private:
    JSGlobalContextRef m_ctx = nullptr;
};

} // namespace js
