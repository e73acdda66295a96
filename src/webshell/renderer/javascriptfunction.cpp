/*
 * Guards the body of a bridge method: Invoke runs it only when the arguments pass the check, and
 * otherwise reports an error text prepared at construction.
 */
#include "webshell/renderer/javascriptfunction.h"

// No kinds and an empty list differ: the first turns the check off, the second accepts only a call
// without arguments. m_sArgumentError is built from m_types, so it must stay declared after it.
CJSFunctionGeneric::CJSFunctionGeneric(std::string sName, bool bRequiresHMD,
                                       std::optional<JavascriptArgTypes_t> types, Body_t body)
    : m_sName(std::move(sName)), m_bRequiresHMD(bRequiresHMD), m_body(std::move(body)),
      m_bCheckArguments(types.has_value()),
      m_types(types ? std::move(*types) : JavascriptArgTypes_t{}),
      m_sArgumentError(MakeArgumentErrorText(m_types)) {}

bool CJSFunctionGeneric::CheckArguments(JSContextRef ctx,
                                        std::span<const JSValueRef> arguments) const {
    return !m_bCheckArguments || ArgumentsMatch(ctx, m_types, arguments);
}

void CJSFunctionGeneric::Invoke(CWebShellRendererHandler& handler, JavascriptCall_t& call) {
    if (CheckArguments(call.ctx, call.arguments))
        m_body(handler, call);
    else
        call.sException = m_sArgumentError;
}
