/*
 * Resolves a path handle into a device path and an optional component path, and answers questions
 * about name, model part and pose from that pair. Split does the resolving and caches its
 * successes under the mutex, while the device container is looked up afresh by each query, so a
 * device may come and go behind a cached path. The cache is keyed by handle and has to be emptied
 * with Forget when handles change meaning. Component states for bindings bypass the cache and work
 * from the paths in the bindings themselves.
 */
#include "appcore/input/inputorigins.h"

#include "appcore/input/engine/boundaction.h"
#include "vrcommon/input/inputpaths.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcommon/rendermodels/rendermodelmanager.h"
#include "vrcommon/resources/localizationmanager.h"
#include "vrcommon/sharedstate/inputvalue.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

// A path that passes none of these tests is taken as the device itself.
bool NamesComponent(const std::string& sPath) {
    return SplitInputPath(sPath, nullptr, nullptr) || sPath.find("/output/") != std::string::npos ||
           sPath.ends_with("/eyetracking");
}

/// For want of a translation: "/user/hand/left" is "Left Hand", "/input/thumb_rest" "Thumb Rest".
std::string MakeReadable(const std::string& sKey) {
    std::vector<std::string> elements = SplitString(sKey, '/');
    std::erase_if(elements, [](const std::string& sElement) {
        return sElement.empty() || sElement == "user" || sElement == "input" ||
               sElement == "output";
    });
    // Reversal works on whole path elements, so "hand", "left" becomes "left", "hand", while
    // "thumb_rest" keeps its word order.
    std::ranges::reverse(elements);
    // Joining with underscores and splitting again breaks up both the path elements and the words
    // inside them.
    std::vector<std::string> words = SplitString(JoinStrings(elements, "_"), '_');
    for (std::string& sWord : words)
        sWord.replace(0, 1, StringToUpper(sWord.substr(0, 1)));
    return JoinStrings(words, " ");
}

/// How a control is held to operate that input of a binding.
ComponentInput_t GetInputThatOperates(const ActionBindingInfo_t& binding) {
    const std::string_view svSlot = StringFromBuffer(binding.rchSlot);
    const std::string_view svMode = StringFromBuffer(binding.rchMode);
    ComponentInput_t input{.bTouched = true, .xfPose = k_identityMatrix34};
    if (svMode.starts_with("dpad")) {
        // "east" gives 1 - 0 = 1, "west" gives -1, and a slot on the other axis or in the centre
        // gives 0.
        input.x = static_cast<float>((svSlot == "east") - (svSlot == "west"));
        input.y = static_cast<float>((svSlot == "north") - (svSlot == "south"));
        // A touch dpad works without a click, so the control is shown touched but not pressed.
        input.bPressed = svMode != "dpad_touch";
    } else if (svSlot != "touch" && svSlot != "scroll" && !svSlot.starts_with("position")) {
        // A trigger or button is shown fully pulled with x = 1. On a joystick or trackpad x is a
        // direction, so a click leaves it centred at 0.
        input.x = svMode != "joystick" && svMode != "trackpad";
        input.bPressed = true;
    }
    return input;
}

/// A skeleton has the pose that it is based on.
std::optional<HmdMatrix34_t> ReadPoseComponent(const CPathAccessor& paths,
                                               PropertyContainerHandle_t ulDevice,
                                               PathHandle_t ulComponentPath) {
    auto value = paths.Get<InputValue_t>(ulDevice, ulComponentPath);
    // The base pose is named by a path of its own, which is read from the root container and not
    // from the device's.
    if (value.eType == InputValueType_Skeleton)
        value = paths.Get<InputValue_t>(k_ulRootPathContainer, value.skeleton.ulBasePose);
    return value.eType == InputValueType_Pose ? std::optional(value.pose) : std::nullopt;
}

} // namespace

HmdMatrix34_t ReadBoundPose(const CPathAccessor& paths, PropertyContainerHandle_t ulDevice,
                            const LiveBinding_t& binding) {
    // The offset is multiplied on the right, so it applies in the component's own space. Without a
    // readable pose the result is the offset alone.
    return ReadPoseComponent(paths, ulDevice, binding.ulComponentPath)
               .value_or(k_identityMatrix34) *
           binding.poseOffset;
}

void CInputOrigins::Forget() {
    const std::scoped_lock lock(m_mutex);
    m_origins.clear();
}

// A failure is not cached, so a handle that has no usable path yet is looked up again next time.
std::optional<CInputOrigins::Origin_t> CInputOrigins::Split(PathHandle_t ulOrigin) {
    const std::scoped_lock lock(m_mutex);
    if (const auto known = m_origins.find(ulOrigin); known != m_origins.end())
        return known->second;

    const CPathAccessor paths = m_services.Paths();
    // Handle 0 becomes an empty string, which fails both prefix tests below.
    const std::string sPath = ulOrigin ? StringToLower(paths.ToString(ulOrigin)) : "";
    if (!sPath.starts_with("/user/") && !sPath.starts_with("/devices/"))
        return std::nullopt;
    // Unless the path names a component, the handle itself is the device path and the component
    // path stays 0.
    Origin_t origin{ulOrigin};
    if (NamesComponent(sPath)) {
        const ComponentPath_t path = SplitComponentPath(sPath);
        origin = {paths.ToHandle(path.sDevice), paths.ToHandle(path.sComponent)};
    }
    return m_origins[ulOrigin] = origin;
}

CInputOrigins::ModelPart_t CInputOrigins::FindModelPart(PropertyContainerHandle_t ulDevice,
                                                        PathHandle_t ulComponentPath) const {
    ModelPart_t part{};
    if (ulDevice && ulComponentPath) {
        // The buffer is zeroed and one byte is held back, so the name stays terminated even when
        // it fills the space.
        m_services.Properties().Read(ulDevice, Prop_RenderModelName_String, part.rchModel,
                                     sizeof(part.rchModel) - 1);
        m_services.renderModels.FindComponentForInputSource(
            part.rchModel, ulComponentPath, part.rchComponent, sizeof(part.rchComponent));
    }
    return part;
}

std::optional<OriginTrackedDeviceInfo_t> CInputOrigins::GetDeviceInfo(PathHandle_t ulOrigin) {
    const std::optional<Origin_t> origin = Split(ulOrigin);
    if (!origin)
        return std::nullopt;
    const PropertyContainerHandle_t ulDevice = m_services.FindDevice(origin->ulDevicePath);
    OriginTrackedDeviceInfo_t info{origin->ulDevicePath, PropertyContainerToDeviceIndex(ulDevice)};
    // Both arrays have the same size by declaration, so the whole buffer fits. It is all zeros
    // when there is no device or component.
    std::ranges::copy(FindModelPart(ulDevice, origin->ulComponentPath).rchComponent,
                      info.rchRenderModelComponent);
    return info;
}

std::optional<std::string> CInputOrigins::GetLocalizedName(PathHandle_t ulOrigin,
                                                           uint32_t unSections) {
    const std::optional<Origin_t> origin = Split(ulOrigin);
    if (!origin)
        return std::nullopt;
    // Without a device the type is empty, and AddName then drops that section.
    const std::string sType =
        m_services.GetControllerType(m_services.FindDevice(origin->ulDevicePath));
    const std::string sDriver = JsonGetString(m_services.GetInputProfile(sType), "driver_name");
    const Json::Value driverTexts = JsonMember(m_services.localization.ExportByRoot(), sDriver);

    std::vector<std::string> names;
    const auto AddName = [&](EOriginNameSections eSection, const std::string& sKey) {
        if (!(unSections & eSection) || sKey.empty())
            return;
        // The driver's own text wins; the general localization is the fallback.
        const std::string sName =
            JsonGetString(driverTexts, sKey, m_services.localization.LocalizeToken({}, sKey));
        // A result equal to its key counts as untranslated and is made readable from the key.
        names.push_back(sName != sKey ? sName : MakeReadable(sKey));
    };
    // The order of these calls is the order of the words in the name, whatever the order of the
    // section bits.
    AddName(OriginNameSection_Hand, m_services.Paths().ToString(origin->ulDevicePath));
    AddName(OriginNameSection_ControllerType, sType);
    if (origin->ulComponentPath)
        AddName(OriginNameSection_InputSource,
                m_services.Paths().ToString(origin->ulComponentPath));
    return JoinStrings(names, " ");
}

std::optional<HmdMatrix34_t> CInputOrigins::GetLocalPose(PathHandle_t ulOrigin,
                                                         TrackedDeviceIndex_t& unDevice) {
    const std::optional<Origin_t> origin = Split(ulOrigin);
    // An unresolved origin gives container 0, so unDevice is still written before returning
    // nothing. Past the index check below, origin is known to be set.
    const PropertyContainerHandle_t ulDevice =
        origin ? m_services.FindDevice(origin->ulDevicePath) : 0;
    unDevice = PropertyContainerToDeviceIndex(ulDevice);
    if (unDevice == k_unTrackedDeviceIndexInvalid)
        return std::nullopt;
    if (!origin->ulComponentPath)
        return k_identityMatrix34;
    // A pose the device reports takes precedence over the place of the control on its render
    // model.
    if (const auto pose = ReadPoseComponent(m_services.Paths(), ulDevice, origin->ulComponentPath))
        return pose;

    const ModelPart_t part = FindModelPart(ulDevice, origin->ulComponentPath);
    ComponentState_t state;
    // On failure nothing is returned, though unDevice already holds the valid index.
    if (!m_services.renderModels.GetComponentStateForResolvedDevice(
            part.rchModel, part.rchComponent, ulDevice, nullptr, &state))
        return std::nullopt;
    return state.xfComponentLocalToDevice;
}

bool CInputOrigins::GetComponentStateForBindings(const char* pchModel, const char* pchComponent,
                                                 std::span<const ActionBindingInfo_t> bindings,
                                                 ComponentState_t& state) const {
    CRenderModelManager& models = m_services.renderModels;
    for (const ActionBindingInfo_t& binding : bindings) {
        const PathHandle_t ulSource =
            m_services.Paths().ToHandle(std::string(StringFromBuffer(binding.rchInputPath)));
        // The first binding whose source moves this component decides the state; later ones are
        // not looked at.
        if (!models.ComponentUsesInputSource(pchModel, pchComponent, ulSource))
            continue;
        const ControllerModeState_t mode{StringFromBuffer(binding.rchMode) == "scroll"};
        return models.GetComponentStateForInput(pchModel, pchComponent, &ulSource,
                                                GetInputThatOperates(binding), &mode, &state);
    }
    // With no matching binding the component is shown at rest: no source, not touched, not
    // pressed.
    return models.GetComponentStateForInput(pchModel, pchComponent, nullptr,
                                            {.xfPose = k_identityMatrix34}, nullptr, &state);
}
