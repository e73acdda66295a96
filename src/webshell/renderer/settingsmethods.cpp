/*
 * Lets pages read and write settings through VRSettings.Get and VRSettings.Set. GetSetting asks
 * for the stored type first and then reads with the matching call, while SetSetting picks the call
 * from the type of the JavaScript value. Errors from either go through ThrowSettingsError, which
 * sets the value that the page sees thrown.
 */
#include "tandril/internal/settingsinternal.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/settings/settingvalue.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"

#include <array>

using namespace vr;

namespace {

// Pages show settings errors as they are: the thrown value is the error's bare name.
void ThrowSettingsError(JavascriptCall_t& call, EVRSettingsError eError) {
    // Falls back to a text with the number when there is no interface or no name for the error; an
    // error 7 without a name would read "Unknown VRSettingsError (7)".
    IVRSettings* pSettings = vr_internal::VRSettings();
    const char* pchName = pSettings ? pSettings->GetSettingsErrorName(eError) : nullptr;
    const std::string sName = pchName && *pchName
                                  ? std::string(pchName)
                                  : "Unknown VRSettingsError (" + std::to_string(eError) + ")";
    call.thrownValue = js::MakeString(call.ctx, sName);
}

void GetSetting(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVRSettings* pSettings = vr_internal::VRSettings();
    IVRSettingsInternal* pInternal = vr_internal::VRSettingsInternal();
    // A read without the interfaces ends quietly with no result, whereas SetSetting throws in the
    // same case, so that a page does not take a lost write for a done one.
    if (!pSettings || !pInternal)
        return;
    const std::string sSection = js::ToString(call.ctx, call.arguments[0]);
    const std::string sKey = js::ToString(call.ctx, call.arguments[1]);
    int32_t nType = 0;
    // A key without a type has no value to read, and the page gets no result instead of an error.
    if (!pInternal->GetValueType(&nType, sSection.c_str(), sKey.c_str()))
        return;

    EVRSettingsError eError = VRSettingsError_None;
    JSValueRef value = nullptr;
    switch (static_cast<ESettingType>(nType)) {
    case ESettingType::Bool:
        value = JSValueMakeBoolean(call.ctx,
                                   pSettings->GetBool(sSection.c_str(), sKey.c_str(), &eError));
        break;
    case ESettingType::Number:
        value = JSValueMakeNumber(call.ctx,
                                  pInternal->GetNumeric(sSection.c_str(), sKey.c_str(), &eError));
        break;
    case ESettingType::String: {
        // Holds 4095 bytes of text and the closing zero.
        std::array<char, 4096> text{};
        pSettings->GetString(sSection.c_str(), sKey.c_str(), text.data(), text.size(), &eError);
        value = js::MakeString(call.ctx, text.data());
        break;
    }
    default:
        return;
    }
    // A key removed since its type was read is as absent as one that never was.
    if (eError == VRSettingsError_UnsetSettingHasNoDefault)
        return;
    // The absent key had to be sorted out before this test, or it would be thrown like any other
    // error.
    if (eError)
        ThrowSettingsError(call, eError);
    else
        call.result = value;
}

void SetSetting(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVRSettings* pSettings = vr_internal::VRSettings();
    IVRSettingsInternal* pInternal = vr_internal::VRSettingsInternal();
    if (!pSettings || !pInternal) {
        ThrowSettingsError(call, VRSettingsError_IPCFailed);
        return;
    }
    const std::string sSection = js::ToString(call.ctx, call.arguments[0]);
    const std::string sKey = js::ToString(call.ctx, call.arguments[1]);
    const JSValueRef value = call.arguments[2];

    EVRSettingsError eError = VRSettingsError_None;
    // The order is part of the rule: null removes the key, booleans and strings keep their type,
    // and whatever is left is converted to a number. Without the earlier tests true would be
    // stored as 1 instead of as a boolean.
    if (JSValueIsNull(call.ctx, value))
        pSettings->RemoveKeyInSection(sSection.c_str(), sKey.c_str(), &eError);
    else if (JSValueIsBoolean(call.ctx, value))
        pSettings->SetBool(sSection.c_str(), sKey.c_str(), JSValueToBoolean(call.ctx, value),
                           &eError);
    else if (JSValueIsString(call.ctx, value))
        pSettings->SetString(sSection.c_str(), sKey.c_str(), js::ToString(call.ctx, value).c_str(),
                             &eError);
    else
        pInternal->SetNumeric(sSection.c_str(), sKey.c_str(), js::ToNumber(call.ctx, value),
                              &eError);
    if (eError)
        ThrowSettingsError(call, eError);
}

} // namespace

// The names are the keys under which the bodies are found; emplace leaves an entry that already
// exists under the same key unchanged.
void AddSettingsBodies(MethodBodies_t& bodies) {
    bodies.emplace("VRSettings.Get", &GetSetting);
    bodies.emplace("VRSettings.Set", &SetSetting);
}
