/*
 * Checks the arguments of a bridge call against a list of kinds and words the error for a call
 * that does not fit. One table ties each kind to its letter and its word: ParseArgTypes searches
 * it by letter, GetArgTypeName by kind. ArgumentsMatch puts the arguments one by one to IsOfType,
 * which holds the actual rule for a kind. A new kind therefore needs both a table row and a case
 * in IsOfType.
 */
#include "webshell/renderer/javascriptargs.h"

#include "webshell/renderer/jsvalue.h"

#include <array>

namespace {

struct ArgTypeInfo_t {
    EJavascriptArgType eType;
    char chLetter;
    std::string_view svName;
};

// Letters are case-sensitive: 'd' is a number but 'D' a date, 'b' a boolean but 'B' an
// ArrayBuffer.
constexpr std::array k_argTypes{
    ArgTypeInfo_t{JavascriptArg_Array, 'a', "array"},
    ArgTypeInfo_t{JavascriptArg_Boolean, 'b', "boolean"},
    ArgTypeInfo_t{JavascriptArg_Date, 'D', "date"},
    ArgTypeInfo_t{JavascriptArg_Double, 'd', "double"},
    ArgTypeInfo_t{JavascriptArg_Function, 'f', "function"},
    ArgTypeInfo_t{JavascriptArg_Int, 'i', "int"},
    ArgTypeInfo_t{JavascriptArg_Object, 'o', "object"},
    ArgTypeInfo_t{JavascriptArg_String, 's', "string"},
    ArgTypeInfo_t{JavascriptArg_Uint, 'u', "uint"},
    ArgTypeInfo_t{JavascriptArg_Settable, 'v', "boolean|numeric|string|null"},
    ArgTypeInfo_t{JavascriptArg_ArrayBuffer, 'B', "ArrayBuffer"},
};

bool IsOfType(JSContextRef ctx, EJavascriptArgType eType, JSValueRef value) {
    switch (eType) {
    case JavascriptArg_Array:
        return JSValueIsArray(ctx, value);
    case JavascriptArg_Boolean:
        return JSValueIsBoolean(ctx, value);
    case JavascriptArg_Date:
        return JSValueIsDate(ctx, value);
    // NaN and the infinities count as numbers here, so they pass too.
    case JavascriptArg_Double:
        return JSValueIsNumber(ctx, value);
    case JavascriptArg_Function:
        return js::IsFunction(ctx, value);
    case JavascriptArg_Int:
        return js::IsInt32(ctx, value);
    // Arrays, functions and dates are objects as well and also pass.
    case JavascriptArg_Object:
        return JSValueIsObject(ctx, value);
    case JavascriptArg_String:
        return JSValueIsString(ctx, value);
    case JavascriptArg_Uint:
        return js::IsUint32(ctx, value);
    case JavascriptArg_Settable:
        return JSValueIsBoolean(ctx, value) || JSValueIsNumber(ctx, value) ||
               JSValueIsString(ctx, value) || JSValueIsNull(ctx, value);
    case JavascriptArg_ArrayBuffer:
        return JSValueGetTypedArrayType(ctx, value, nullptr) == kJSTypedArrayTypeArrayBuffer;
    }
    // Reached for a kind outside the enum, such as the -1 from ParseArgTypes, which no value fits.
    return false;
}

} // namespace

JavascriptArgTypes_t ParseArgTypes(std::string_view svLetters) {
    JavascriptArgTypes_t types;
    for (const char chLetter : svLetters) {
        // An unknown letter keeps its place as -1: "sx" becomes String and -1, still two kinds,
        // and no call can match that list.
        EJavascriptArgType eType = static_cast<EJavascriptArgType>(-1);
        for (const ArgTypeInfo_t& info : k_argTypes) {
            if (info.chLetter == chLetter)
                eType = info.eType;
        }
        types.push_back(eType);
    }
    return types;
}

std::string_view GetArgTypeName(EJavascriptArgType eType) {
    for (const ArgTypeInfo_t& info : k_argTypes) {
        if (info.eType == eType)
            return info.svName;
    }
    return {};
}

std::string MakeArgumentErrorText(std::span<const EJavascriptArgType> types) {
    std::string sText = "requires " + std::to_string(types.size()) + " arguments: ";
    for (size_t unIndex = 0; unIndex < types.size(); ++unIndex) {
        if (unIndex)
            sText += ", ";
        sText += GetArgTypeName(types[unIndex]);
    }
    return sText;
}

bool ArgumentsMatch(JSContextRef ctx, std::span<const EJavascriptArgType> types,
                    std::span<const JSValueRef> arguments) {
    // Surplus arguments fail just as missing ones do. Equal sizes also keep the index below within
    // both spans.
    if (arguments.size() != types.size())
        return false;
    for (size_t unIndex = 0; unIndex < types.size(); ++unIndex) {
        if (!IsOfType(ctx, types[unIndex], arguments[unIndex]))
            return false;
    }
    return true;
}
