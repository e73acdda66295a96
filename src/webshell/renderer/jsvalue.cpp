/*
 * Wraps JavaScriptCore's C calls so that strings are released by themselves and script exceptions
 * are dropped instead of passed on. Callers see a failure only as an empty string, undefined, null
 * or an empty optional, depending on the helper. CProtectedValue pairs a protected value with a
 * retained global context and gives both up together.
 */
#include "webshell/renderer/jsvalue.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace js {

namespace {

struct StringReleaser {
    void operator()(OpaqueJSString* pString) const { JSStringRelease(pString); }
};
using String_t = std::unique_ptr<OpaqueJSString, StringReleaser>;

// The C function needs a terminated string, which a string_view need not be, hence the copy. Text
// after an embedded NUL is lost.
String_t MakeJSString(std::string_view svText) {
    const std::string sText(svText);
    return String_t(JSStringCreateWithUTF8CString(sText.c_str()));
}

// NaN fails the trunc comparison, and the infinities fail the range. Negative zero is refused
// because an integer cannot hold its sign. 2147483648 is too large for IsInt32 but passes
// IsUint32.
bool IsIntegral(JSContextRef ctx, JSValueRef value, double flMin, double flMax) {
    if (!JSValueIsNumber(ctx, value))
        return false;
    const double flValue = JSValueToNumber(ctx, value, nullptr);
    return std::trunc(flValue) == flValue && flValue >= flMin && flValue <= flMax &&
           !(flValue == 0 && std::signbit(flValue));
}

} // namespace

std::string ToString(JSContextRef ctx, JSValueRef value) {
    // The conversion can run page code or throw, as it does for a Symbol; the string is then null.
    String_t pString(JSValueToStringCopy(ctx, value, nullptr));
    if (!pString)
        return {};
    std::vector<char> buffer(JSStringGetMaximumUTF8CStringSize(pString.get()));
    const size_t unWritten = JSStringGetUTF8CString(pString.get(), buffer.data(), buffer.size());
    // The count includes the terminator: "abc" writes 4 bytes and yields 3 characters. Using the
    // count also keeps embedded NULs.
    return unWritten ? std::string(buffer.data(), unWritten - 1) : std::string();
}

JSValueRef MakeString(JSContextRef ctx, std::string_view svText) {
    return JSValueMakeString(ctx, MakeJSString(svText).get());
}

JSObjectRef MakeError(JSContextRef ctx, std::string_view svMessage) {
    const JSValueRef message = MakeString(ctx, svMessage);
    return JSObjectMakeError(ctx, 1, &message, nullptr);
}

JSValueRef GetProperty(JSContextRef ctx, JSObjectRef object, const char* pchName) {
    const JSValueRef value = JSObjectGetProperty(ctx, object, MakeJSString(pchName).get(), nullptr);
    // Callers get a JavaScript value even when the read fails, never a C null.
    return value ? value : JSValueMakeUndefined(ctx);
}

void SetProperty(JSContextRef ctx, JSObjectRef object, const char* pchName, JSValueRef value) {
    JSObjectSetProperty(ctx, object, MakeJSString(pchName).get(), value, kJSPropertyAttributeNone,
                        nullptr);
}

JSObjectRef AsObject(JSContextRef ctx, JSValueRef value) {
    // JSValueToObject alone would wrap a primitive, turning "abc" into a String object. The null
    // test lets callers pass the result of a failed Evaluate straight to IsFunction.
    return value && JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
}

bool IsFunction(JSContextRef ctx, JSValueRef value) {
    const JSObjectRef object = AsObject(ctx, value);
    return object && JSObjectIsFunction(ctx, object);
}

bool IsInt32(JSContextRef ctx, JSValueRef value) {
    return IsIntegral(ctx, value, std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max());
}

bool IsUint32(JSContextRef ctx, JSValueRef value) {
    return IsIntegral(ctx, value, 0, std::numeric_limits<uint32_t>::max());
}

double ToNumber(JSContextRef ctx, JSValueRef value) {
    return JSValueToNumber(ctx, value, nullptr);
}

std::optional<double> GetNumber(JSContextRef ctx, JSObjectRef object, const char* pchName) {
    const JSValueRef value = GetProperty(ctx, object, pchName);
    if (!JSValueIsNumber(ctx, value))
        return std::nullopt;
    return JSValueToNumber(ctx, value, nullptr);
}

JSValueRef Evaluate(JSContextRef ctx, std::string_view svScript, std::string_view svSourceName,
                    int nLine) {
    JSValueRef exception = nullptr;
    // The temporary strings live until the end of this whole statement, so both stay valid while
    // the script runs. The null object makes the global object the script's `this`.
    const JSValueRef result = JSEvaluateScript(
        ctx, MakeJSString(svScript).get(), nullptr,
        svSourceName.empty() ? nullptr : MakeJSString(svSourceName).get(), nLine, &exception);
    return exception ? nullptr : result;
}

// Keeps the global context rather than the call's own, since the value may be held long after the
// call returns. A null value retains nothing, so Reset has nothing to undo.
CProtectedValue::CProtectedValue(JSContextRef ctx, JSValueRef value)
    : m_ctx(value ? JSGlobalContextRetain(JSContextGetGlobalContext(ctx)) : nullptr),
      m_value(value) {
    if (m_value)
        JSValueProtect(m_ctx, m_value);
}

CProtectedValue& CProtectedValue::operator=(CProtectedValue&& other) noexcept {
    if (this != &other) {
        // The value held so far must be given up before its fields are overwritten, or it would
        // stay protected for good. Without the self-assignment test this would drop the very value
        // being moved.
        Reset();
        m_ctx = std::exchange(other.m_ctx, nullptr);
        m_value = std::exchange(other.m_value, nullptr);
    }
    return *this;
}

void CProtectedValue::Reset() {
    if (m_value) {
        // Unprotecting needs a live context, so the context is released last.
        JSValueUnprotect(m_ctx, m_value);
        JSGlobalContextRelease(m_ctx);
    }
    // Cleared fields make a second Reset, or the destructor after one, do nothing.
    m_ctx = nullptr;
    m_value = nullptr;
}

} // namespace js
