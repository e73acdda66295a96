#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The kinds of argument with which a bridge method declares its parameters.
enum EJavascriptArgType : int32_t {
    JavascriptArg_Array = 0,
    JavascriptArg_Boolean = 1,
    JavascriptArg_Date = 2,
    JavascriptArg_Double = 3, ///< Any number.
    JavascriptArg_Function = 4,
    JavascriptArg_Int = 5, ///< A number that a signed 32-bit integer holds.
    JavascriptArg_Object = 6,
    JavascriptArg_String = 7,
    JavascriptArg_Uint = 8,     ///< A number that an unsigned 32-bit integer holds.
    JavascriptArg_Settable = 9, ///< A boolean, a number, a string or null.
    JavascriptArg_ArrayBuffer = 10,
};

using JavascriptArgTypes_t = std::vector<EJavascriptArgType>;

/// The method table writes a parameter list as one letter per parameter:
/// a array, b boolean, D date, d double, f function, i int, o object, s string, u uint,
/// v boolean|numeric|string|null, B ArrayBuffer. An unknown letter is a unknown kind.
JavascriptArgTypes_t ParseArgTypes(std::string_view svLetters);

/// The word that an argument error uses for the kind; empty for an unknown kind.
std::string_view GetArgTypeName(EJavascriptArgType eType);

/// "requires 3 arguments: string, int, boolean".
std::string MakeArgumentErrorText(std::span<const EJavascriptArgType> types);

/// True when there is one argument per kind and each is of its kind.
bool ArgumentsMatch(JSContextRef ctx, std::span<const EJavascriptArgType> types,
                    std::span<const JSValueRef> arguments);
