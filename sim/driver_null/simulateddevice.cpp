/*
 * Keeps the pose and the inputs of a simulated device and passes them to the server when they
 * change or when a sample is due. Debug commands and direct calls meet in the same methods: pose
 * changes go through ChangePose, and inputs are set first and then sent by ReportInputs. One mutex
 * guards this state, and since it is not recursive, a method that holds it must not call one that
 * locks. Between Deactivate and the next Activate changes are still kept, but not sent.
 */
#include "driver_null/simulateddevice.h"

#include "vrcommon/math/quaternion.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/strings.h"

#include <cmath>
#include <utility>

using namespace vr;

namespace {

// A reader that asks now and then still sees every pulse of a controller being identified: 51,
// 10 ms apart.
constexpr size_t k_unMaxVibrations = 64;

/// Degrees: yaw turns left, pitch looks up, and roll lifts the right side.
HmdQuaternion_t RotationFromAngles(const HmdVector3d_t& angles) {
    // The rightmost turn acts first: roll, then pitch, then yaw about the upright axis. A yaw of
    // 90 turns the view from -Z to -X, which is to the left.
    return Quaternion_FromAxisAngle({{0, 1, 0}}, DegreesToRadians(angles.v[0])) *
           Quaternion_FromAxisAngle({{1, 0, 0}}, DegreesToRadians(angles.v[1])) *
           Quaternion_FromAxisAngle({{0, 0, 1}}, DegreesToRadians(angles.v[2]));
}

bool IsFinite(const DriverPose_t& pose) {
    // A NaN or an infinity in any part carries through the sum, and squares cannot cancel out.
    // Finite values so large that their squares overflow are refused as well.
    return Quaternion_IsFinite(pose.qRotation) &&
           std::isfinite(Vector_LengthSquared(pose.vPosition) +
                         Vector_LengthSquared(pose.vVelocity) +
                         Vector_LengthSquared(pose.vAngularVelocity));
}

} // namespace

// The rest pose is read from m_model, so m_model must stay declared before m_pose. The services
// are kept by reference and must outlive the device.
CSimulatedDevice::CSimulatedDevice(const DriverServices_t& services, const DeviceModel_t& model)
    : m_services(services), m_inputs(*services.pInput, model.components), m_model(model),
      m_pose(GetRestPose()) {
    AddPoseCommands();
    m_commands.Add("input", "PATH [VALUE [PATH VALUE]...]",
                   std::bind_front(&CSimulatedDevice::OnInputRequest, this));
    if (model.bHaptics)
        m_commands.Add("haptics", "", std::bind_front(&CSimulatedDevice::OnHapticsRequest, this));
    m_commands.Add("reset", "", [this](CArguments& arguments) {
        arguments.ExpectEnd();
        Reset();
        return "";
    });
}

bool CSimulatedDevice::Announce() {
    return m_services.pHost->TrackedDeviceAdded(m_model.pchSerial, m_model.eClass, this);
}

void CSimulatedDevice::Sample() {
    const std::scoped_lock lock(m_mutex);
    if (!IsActive() || !m_pose.bConnected)
        return;
    // Sends the kept pose, so a glitch that ChangePose passed on but did not keep is replaced by
    // the next sample.
    m_services.pHost->TrackedDevicePoseUpdated(m_unDevice, m_pose);
    OnSample();
}

void CSimulatedDevice::ProcessEvent(const VREvent_t& event) {
    const std::scoped_lock lock(m_mutex);
    // The handle is 0 without a haptic component, and the test for it keeps an event with
    // component 0 from matching.
    if (event.eType == VREvent_Input_HapticVibration && m_ulHaptic &&
        event.data.haptic.ulComponent == m_ulHaptic) {
        // Drops the oldest vibration when the queue is full, so a 65th unread one pushes out the
        // first.
        if (m_vibrations.size() == k_unMaxVibrations)
            m_vibrations.pop_front();
        m_vibrations.push_back(event.data.haptic);
    }
    // The server has cleared the inputs of a device that was away.
    if (event.eType == VREvent_TrackedDeviceActivated && event.unDeviceIndex == m_unDevice)
        ReportInputs(true);
}

void CSimulatedDevice::Place(const HmdVector3d_t& vPosition, const HmdQuaternion_t& qRotation) {
    ChangePose([&](DriverPose_t& pose) {
        pose.vPosition = vPosition;
        pose.qRotation = qRotation;
    });
}

// The inputs are changed inside the callback because it runs under ChangePose's lock. Their rest
// values are not sent now, as ReportInputs sends nothing for a disconnected device.
void CSimulatedDevice::SetConnected(bool bConnected) {
    ChangePose([&](DriverPose_t& pose) {
        pose.bConnected = bConnected;
        if (!bConnected)
            m_inputs.ReturnToRest();
    });
}

bool CSimulatedDevice::SetInput(const std::string& sPath, float flValue) {
    const std::scoped_lock lock(m_mutex);
    if (!m_inputs.Has(sPath))
        return false;
    m_inputs.Set(sPath, flValue);
    ReportInputs();
    return true;
}

void CSimulatedDevice::Reset() {
    // Has to come before the lock below, because ChangePose takes the same mutex and would wait
    // for itself. The rest pose is also a connected one, without which ReportInputs would return
    // at once.
    ChangePose([&](DriverPose_t& pose) { pose = GetRestPose(); });
    const std::scoped_lock lock(m_mutex);
    m_vibrations.clear();
    m_inputs.ReturnToRest();
    // Runs before the report, so inputs that an override changes are still part of it.
    OnReset();
    ReportInputs();
}

EVRInitError CSimulatedDevice::Activate(TrackedDeviceIndex_t unDevice) {
    const std::scoped_lock lock(m_mutex);
    // The index makes the device active, and the container is where the properties and components
    // go, so both are set before anything else. The inputs must exist before they are reported,
    // and OnActivate comes between for what a derived class adds.
    m_unDevice = unDevice;
    m_ulContainer = m_services.properties.TrackedDeviceToPropertyContainer(unDevice);
    WriteCommonProperties();
    m_inputs.Create(m_ulContainer);
    if (m_model.bHaptics)
        m_services.pInput->CreateHapticComponent(m_ulContainer, "/output/haptic", &m_ulHaptic);
    OnActivate();
    ReportInputs(true);
    m_services.pHost->TrackedDevicePoseUpdated(unDevice, m_pose);
    return VRInitError_None;
}

void CSimulatedDevice::Deactivate() {
    const std::scoped_lock lock(m_mutex);
    // Only the index is cleared, which is what IsActive tests. The pose and the inputs stay and
    // are sent again by the next Activate.
    m_unDevice = k_unTrackedDeviceIndexInvalid;
}

void CSimulatedDevice::DebugRequest(const char* pchRequest, char* pchResponse,
                                    uint32_t unResponseSize) {
    // Runs without the lock, since the handlers take it themselves. The command is carried out
    // even if there is no room for a response.
    const std::string sResponse = m_commands.Run(EmptyIfNull(pchRequest));
    if (pchResponse && unResponseSize > 0)
        SafeStrCopy(std::span(pchResponse, unResponseSize), sResponse);
}

DriverPose_t CSimulatedDevice::GetPose() {
    const std::scoped_lock lock(m_mutex);
    return m_pose;
}

void CSimulatedDevice::WriteCommonProperties() const {
    SetProperty(Prop_ManufacturerName_String, "Lumetra");
    SetProperty(Prop_ModelNumber_String, m_model.pchModelNumber);
    SetProperty(Prop_RenderModelName_String, m_model.pchRenderModel);
    SetProperty(Prop_RegisteredDeviceType_String, FormatString("null/%s", m_model.pchSerial));
    SetProperty(Prop_ControllerType_String, m_model.pchControllerType);
    SetProperty(Prop_InputProfilePath_String,
                FormatString("{null}/input/%s_profile.json", m_model.pchControllerType));
}

DriverPose_t CSimulatedDevice::GetRestPose() const {
    return {.qWorldFromDriverRotation = k_identityQuaternion,
            .qDriverFromHeadRotation = k_identityQuaternion,
            .vPosition = m_model.vRestPosition,
            .qRotation = k_identityQuaternion,
            .eResult = TrackingResult_Running_OK,
            .bPoseValid = true,
            .bConnected = true};
}

// Changes a copy, sends it, and keeps it only if it is finite. If it is not, the server sees it
// once and the whole change is dropped, including parts of it that were finite.
void CSimulatedDevice::ChangePose(const std::function<void(DriverPose_t&)>& change) {
    const std::scoped_lock lock(m_mutex);
    DriverPose_t pose = m_pose;
    change(pose);
    // Worked out after each change, so callers only set the connection or the tracking result. A
    // connected device that is out of range gets false.
    pose.bPoseValid = pose.bConnected && pose.eResult == TrackingResult_Running_OK;
    if (IsActive())
        m_services.pHost->TrackedDevicePoseUpdated(m_unDevice, pose);

    // A pose that is not finite is a glitch of one sample.
    if (IsFinite(pose))
        m_pose = pose;
}

// The caller holds the lock. Values set while the device is inactive or disconnected wait in
// m_inputs.
void CSimulatedDevice::ReportInputs(bool bAll) {
    if (!IsActive() || !m_pose.bConnected)
        return;
    m_inputs.Report(bAll);
    OnInputsReported();
}

void CSimulatedDevice::AddPoseCommands() {
    m_commands.Add("pose", "X Y Z [YAW PITCH ROLL]", [this](CArguments& arguments) {
        const HmdVector3d_t vPosition = arguments.TakeVector();
        // Angles left out mean no rotation, not the present one: "pose 0 1 0" also turns the
        // device straight ahead.
        const HmdVector3d_t angles = arguments.IsEmpty() ? HmdVector3d_t{} : arguments.TakeVector();
        arguments.ExpectEnd();
        Place(vPosition, RotationFromAngles(angles));
        return "";
    });
    m_commands.Add("velocity", "X Y Z [AX AY AZ]", [this](CArguments& arguments) {
        const HmdVector3d_t vLinear = arguments.TakeVector();
        const HmdVector3d_t vAngular =
            arguments.IsEmpty() ? HmdVector3d_t{} : arguments.TakeVector();
        arguments.ExpectEnd();
        ChangePose([&](DriverPose_t& pose) {
            pose.vVelocity = vLinear;
            pose.vAngularVelocity = vAngular;
        });
        return "";
    });
    // Losing tracking keeps the position and the connection; ChangePose just marks the pose as not
    // valid.
    m_commands.Add("tracking", "on|off", [this](CArguments& arguments) {
        const bool bTracking = arguments.TakeSwitch();
        arguments.ExpectEnd();
        ChangePose([&](DriverPose_t& pose) {
            pose.eResult =
                bTracking ? TrackingResult_Running_OK : TrackingResult_Running_OutOfRange;
        });
        return "";
    });
    for (const bool bConnect : {true, false}) {
        // The copy capture gives each handler its own bConnect, since the loop variable is gone by
        // the time a command runs.
        m_commands.Add(bConnect ? "connect" : "disconnect", "", [=, this](CArguments& arguments) {
            arguments.ExpectEnd();
            SetConnected(bConnect);
            return "";
        });
    }
}

// Reads the whole request before it sets anything, so an unknown path in the second pair leaves
// the first component unchanged too. The changes then go out in one report.
std::string CSimulatedDevice::OnInputRequest(CArguments& arguments) {
    const std::scoped_lock lock(m_mutex);
    std::vector<std::pair<std::string, float>> changes;
    do {
        std::string sPath = arguments.TakeWord();
        if (!m_inputs.Has(sPath))
            throw CRequestError("there is no component '" + sPath + "'");
        // A single path without a value is a question and gets the present value. After an earlier
        // pair, a path needs its number.
        if (changes.empty() && arguments.IsEmpty())
            return FormatString("%g", m_inputs.Get(sPath));
        changes.emplace_back(std::move(sPath), static_cast<float>(arguments.TakeNumber(-1, 1)));
    } while (!arguments.IsEmpty());

    for (const auto& [sPath, flValue] : changes)
        m_inputs.Set(sPath, flValue);
    ReportInputs();
    return "";
}

std::string CSimulatedDevice::OnHapticsRequest(CArguments& arguments) {
    arguments.ExpectEnd();
    const std::scoped_lock lock(m_mutex);
    std::vector<std::string> lines;
    // The exchange empties the queue while its old content is walked through, so each vibration is
    // told once and a second request answers "none" until new ones arrive.
    for (const HapticEventData_t& vibration : std::exchange(m_vibrations, {})) {
        lines.push_back(FormatString("duration=%g frequency=%g amplitude=%g",
                                     vibration.flDurationSeconds, vibration.flFrequency,
                                     vibration.flAmplitude));
    }
    return lines.empty() ? "none" : JoinStrings(lines, "\n");
}
