#include "tandril/applications.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

using namespace vr;

// The application list and the machine's audio devices, as the dashboard's pages use them.

namespace {

/// A body that needs the applications interface, and says so without it.
CJSFunctionGeneric::Body_t
WithApplications(std::function<void(IVRApplications&, JavascriptCall_t&)> body) {
    return [body = std::move(body)](CWebShellRendererHandler&, JavascriptCall_t& call) {
        if (IVRApplications* pApplications = vr_internal::VRApplications())
            body(*pApplications, call);
        else
            call.sException = "VRApplications is not available";
    };
}

void LaunchApplication(IVRApplications& applications, JavascriptCall_t& call) {
    const std::string sKey = js::ToString(call.ctx, call.arguments[0]);
    LogInfo("[WebShell] Launching %s\n", sKey.c_str());
    const EVRApplicationError eError = applications.LaunchApplication(sKey.c_str());
    if (eError == VRApplicationError_None)
        return;
    std::array<char, 1024> name{};
    EVRApplicationError eNameError = VRApplicationError_None;
    applications.GetApplicationStringProperty(sKey.c_str(), VRApplicationProperty_Name_String,
                                              name.data(), name.size(), &eNameError);
    call.sException = "Launching " + (eNameError == VRApplicationError_None ? name.data() : sKey) +
                      " failed because " + applications.GetApplicationErrorName(eError);
}

/// The object's own properties as {name, value text}, in its order; a value that is no string
/// gives the empty text.
std::vector<std::pair<std::string, std::string>> OverrideKeys(JSContextRef ctx, JSValueRef value) {
    std::vector<std::pair<std::string, std::string>> keys;
    JSObjectRef object = js::AsObject(ctx, value);
    if (!object)
        return keys;
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
    for (size_t i = 0; i < JSPropertyNameArrayGetCount(names); ++i) {
        std::string sName =
            js::ToString(ctx, JSValueMakeString(ctx, JSPropertyNameArrayGetNameAtIndex(names, i)));
        const JSValueRef property = js::GetProperty(ctx, object, sName.c_str());
        keys.emplace_back(std::move(sName), JSValueIsString(ctx, property)
                                                ? js::ToString(ctx, property)
                                                : std::string());
    }
    JSPropertyNameArrayRelease(names);
    return keys;
}

void LaunchTemplateApplication(IVRApplications& applications, JavascriptCall_t& call) {
    const std::string sTemplateKey = js::ToString(call.ctx, call.arguments[0]);
    const std::string sNewKey = js::ToString(call.ctx, call.arguments[1]);
    const auto keys = OverrideKeys(call.ctx, call.arguments[2]);
    std::vector<AppOverrideKey_t> overrides;
    for (const auto& [sKey, sValue] : keys)
        overrides.push_back({sKey.c_str(), sValue.c_str()});
    LogInfo("[WebShell] Launching template %s -> %s\n", sTemplateKey.c_str(), sNewKey.c_str());
    const EVRApplicationError eError = applications.LaunchTemplateApplication(
        sTemplateKey.c_str(), sNewKey.c_str(), overrides.empty() ? nullptr : overrides.data(),
        uint32_t(overrides.size()));
    if (eError != VRApplicationError_None)
        call.sException = "Launching template " + sTemplateKey + " as " + sNewKey +
                          " failed because " + applications.GetApplicationErrorName(eError);
}

/// One audio method: its name, and its call of the audio devices with the mirror's device.
struct AudioMethod_t {
    const char* pchName;
    std::function<JSValueRef(CVRAudioDevices&, const std::string& sMirror, JavascriptCall_t&)> body;
};

JSValueRef Number(JavascriptCall_t& call, double flValue) {
    return JSValueMakeNumber(call.ctx, flValue);
}

JSValueRef Boolean(JavascriptCall_t& call, bool bValue) {
    return JSValueMakeBoolean(call.ctx, bValue);
}

float VolumeArgument(JavascriptCall_t& call) {
    return static_cast<float>(js::ToNumber(call.ctx, call.arguments[0]));
}

bool MuteArgument(JavascriptCall_t& call) {
    return JSValueToBoolean(call.ctx, call.arguments[0]);
}

/// The four calls on the default device of one direction: its volume and its mute, read and set.
template <EAudioFlow eFlow>
JSValueRef GetDefaultVolume(CVRAudioDevices& audio, const std::string&, JavascriptCall_t& call) {
    return Number(call, audio.GetDefaultVolume(eFlow));
}

template <EAudioFlow eFlow>
JSValueRef SetDefaultVolume(CVRAudioDevices& audio, const std::string&, JavascriptCall_t& call) {
    audio.SetDefaultVolume(eFlow, VolumeArgument(call));
    return JSValueRef{};
}

template <EAudioFlow eFlow>
JSValueRef IsDefaultMuted(CVRAudioDevices& audio, const std::string&, JavascriptCall_t& call) {
    return Boolean(call, audio.IsDefaultMuted(eFlow));
}

template <EAudioFlow eFlow>
JSValueRef SetDefaultMuted(CVRAudioDevices& audio, const std::string&, JavascriptCall_t& call) {
    audio.SetDefaultMuted(eFlow, MuteArgument(call));
    return JSValueRef{};
}

const AudioMethod_t k_audioMethods[] = {
    {"VRAudioDevices.GetMasterSoundVolume", GetDefaultVolume<EAudioFlow::Playback>},
    {"VRAudioDevices.SetMasterSoundVolume", SetDefaultVolume<EAudioFlow::Playback>},
    {"VRAudioDevices.IsMasterSoundVolumeMute", IsDefaultMuted<EAudioFlow::Playback>},
    {"VRAudioDevices.SetMasterSoundVolumeMute", SetDefaultMuted<EAudioFlow::Playback>},
    {"VRAudioDevices.GetMasterMicrophoneVolume", GetDefaultVolume<EAudioFlow::Recording>},
    {"VRAudioDevices.SetMasterMicrophoneVolume", SetDefaultVolume<EAudioFlow::Recording>},
    {"VRAudioDevices.IsMasterMicrophoneMute", IsDefaultMuted<EAudioFlow::Recording>},
    {"VRAudioDevices.SetMasterMicrophoneMute", SetDefaultMuted<EAudioFlow::Recording>},
    {"VRAudioDevices.GetMirrorSoundVolume",
     [](CVRAudioDevices& audio, const std::string& sMirror, JavascriptCall_t& call) {
         return Number(call, audio.GetDeviceSoundVolume(sMirror));
     }},
    {"VRAudioDevices.SetMirrorSoundVolume",
     [](CVRAudioDevices& audio, const std::string& sMirror, JavascriptCall_t& call) {
         audio.SetDeviceSoundVolume(sMirror, VolumeArgument(call));
         return JSValueRef{};
     }},
    {"VRAudioDevices.IsMirrorSoundVolumeMute",
     [](CVRAudioDevices& audio, const std::string& sMirror, JavascriptCall_t& call) {
         return Boolean(call, audio.IsDeviceSoundVolumeMute(sMirror));
     }},
    {"VRAudioDevices.SetMirrorSoundVolumeMute",
     [](CVRAudioDevices& audio, const std::string& sMirror, JavascriptCall_t& call) {
         audio.SetDeviceSoundVolumeMute(sMirror, MuteArgument(call));
         return JSValueRef{};
     }},
};

} // namespace

void AddApplicationBodies(MethodBodies_t& bodies) {
    bodies.emplace("VRApplications.GetCurrentSceneProcessId",
                   WithApplications([](IVRApplications& applications, JavascriptCall_t& call) {
                       call.result = Number(call, applications.GetCurrentSceneProcessId());
                   }));
    bodies.emplace("VRApplications.GetSceneApplicationState",
                   WithApplications([](IVRApplications& applications, JavascriptCall_t& call) {
                       call.result = Number(call, applications.GetSceneApplicationState());
                   }));
    bodies.emplace("VRApplications.GetStartingApplicationKey",
                   WithApplications([](IVRApplications& applications, JavascriptCall_t& call) {
                       std::array<char, 128> key{};
                       call.result = applications.GetStartingApplicationKey(
                                         key.data(), key.size()) == VRApplicationError_None
                                         ? js::MakeString(call.ctx, key.data())
                                         : JSValueMakeNull(call.ctx);
                   }));
    bodies.emplace("VRApplications.LaunchApplication", WithApplications(&LaunchApplication));
    bodies.emplace("VRApplications.LaunchTemplateApplication",
                   WithApplications(&LaunchTemplateApplication));
    for (const AudioMethod_t& method : k_audioMethods) {
        bodies.emplace(
            method.pchName, [&method](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
                call.result =
                    method.body(handler.AudioDevices(), handler.GetPlaybackMirrorDevice(), call);
            });
    }
}
