/*
 * Answers the settings requests of a client's connection from a CSettingsManager. Registration
 * gives each message type a handler, which picks the Answer overload by the type of the request
 * and lets it fill in the response. Reads of a bool, a number or a text go through Get, which also
 * supplies the section's change count and the error, while writes and removals supply the error
 * alone. Nothing is kept here between requests: all state is in the store.
 */
#include "vrcommon/settings/settingsrequests.h"

#include "generated_proto/vr_settings_messages.pb.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/ipc/connectionthread.h"

#include <algorithm>

namespace {

/// Fills in what every get response has besides its value.
template <class Request, class Response>
CSettingValue Get(CSettingsManager& settings, const Request& request, Response& response) {
    // The count comes first: an old value with a newer count would stay in the client's cache.
    response.set_section_change_count(settings.GetSectionChangeCount(request.section()));
    // If the count goes from 7 to 8 after it was read above, the response carries 7 with either
    // the old or the new value, and the client asks again once it sees the 8.
    vr::EVRSettingsError eError;
    CSettingValue value = settings.GetValue(request.section(), request.key(), &eError);
    response.set_error(eError);
    return value;
}

// The set messages differ only in the type of their value, which the caller has already wrapped,
// so one path serves them all.
template <class Request>
void Set(CSettingsManager& settings, const Request& request,
         CVRMsg_Settings_SetValue_Response& response, const CSettingValue& value) {
    response.set_error(settings.SetValue(request.section(), request.key(), value));
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_GetBool& request,
            CVRMsg_Settings_GetBool_Response& response) {
    response.set_value(Get(settings, request, response).GetBool());
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_GetNumeric& request,
            CVRMsg_Settings_GetNumeric_Response& response) {
    response.set_value(Get(settings, request, response).GetNumber());
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_GetString& request,
            CVRMsg_Settings_GetString_Response& response) {
    // The client's buffer size includes the terminating null: with a size of 4, "hello" is
    // answered as "hel". Sizes 0 and 1 both give an empty text, as the max keeps the unsigned
    // subtraction from wrapping. A shortened text does not change the error.
    const uint32_t unMaxLength = std::max(request.buffer_size(), 1u) - 1;
    response.set_value(Get(settings, request, response).GetString().substr(0, unMaxLength));
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_GetValueType& request,
            CVRMsg_Settings_GetValueType_Response& response) {
    // Read before the type for the same reason as in Get, which this request cannot use because it
    // asks for no value.
    response.set_section_change_count(settings.GetSectionChangeCount(request.section()));
    // Read only when GetValueType returns true. Otherwise the response goes out without a
    // value_type, and that is the only sign of it, as no error is filled in here.
    int32_t nType;
    if (settings.GetValueType(&nType, request.section().c_str(), request.key().c_str()))
        response.set_value_type(nType);
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_SetBool& request,
            CVRMsg_Settings_SetValue_Response& response) {
    Set(settings, request, response, CSettingValue::FromBool(request.value()));
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_SetNumeric& request,
            CVRMsg_Settings_SetValue_Response& response) {
    Set(settings, request, response, CSettingValue::FromNumber(request.value()));
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_SetString& request,
            CVRMsg_Settings_SetValue_Response& response) {
    Set(settings, request, response, CSettingValue::FromString(request.value()));
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_RemoveSection& request,
            CVRMsg_Settings_SetValue_Response& response) {
    vr::EVRSettingsError eError;
    settings.RemoveSection(request.section().c_str(), &eError);
    response.set_error(eError);
}

void Answer(CSettingsManager& settings, const CVRMsg_Settings_RemoveKeyInSection& request,
            CVRMsg_Settings_SetValue_Response& response) {
    vr::EVRSettingsError eError;
    settings.RemoveKeyInSection(request.section().c_str(), request.key().c_str(), &eError);
    response.set_error(eError);
}

// Must stay below the Answer overloads: they are in the unnamed namespace, so the call inside this
// template finds only those declared above it.
template <VRMsgType eType>
void Register(CConnectionThread& connection, CSettingsManager& settings) {
    connection.RegisterHandler<eType>([&settings](IConnectionContext&,
                                                  const RequestOf<eType>& request,
                                                  ResponseOf<eType>& response) {
        Answer(settings, request, response);
        // The same whatever the store answered: a failed read or write is told by the error in the
        // response, not by the handler's result.
        return true;
    });
}

} // namespace

// A further message type needs an Answer overload as well as its line here.
void RegisterSettingsHandlers(CConnectionThread& connection, CSettingsManager& settings) {
    Register<VRMsg_Settings_GetBool>(connection, settings);
    Register<VRMsg_Settings_GetNumeric>(connection, settings);
    Register<VRMsg_Settings_GetString>(connection, settings);
    Register<VRMsg_Settings_GetValueType>(connection, settings);
    Register<VRMsg_Settings_SetBool>(connection, settings);
    Register<VRMsg_Settings_SetNumeric>(connection, settings);
    Register<VRMsg_Settings_SetString>(connection, settings);
    Register<VRMsg_Settings_RemoveSection>(connection, settings);
    Register<VRMsg_Settings_RemoveKeyInSection>(connection, settings);
}
