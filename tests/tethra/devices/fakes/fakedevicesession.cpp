#include "fakedevicesession.h"

#include <cstring>

namespace fakes {

// ---- CSettings ---------------------------------------------------------------------------------

void CSettings::Set(const std::string& sSection, const std::string& sKey, Value_t value) {
    const std::scoped_lock lock(m_mutex);
    m_values[sSection][sKey] = std::move(value);
}

const CSettings::Value_t* CSettings::Find(const char* pchSection, const char* pchKey,
                                          vr::EVRSettingsError* peError) {
    const auto section = m_values.find(pchSection);
    const Value_t* pValue = nullptr;
    if (section != m_values.end()) {
        const auto key = section->second.find(pchKey);
        if (key != section->second.end())
            pValue = &key->second;
    }
    if (peError)
        *peError = pValue ? vr::VRSettingsError_None : vr::VRSettingsError_UnsetSettingHasNoDefault;
    return pValue;
}

void CSettings::SetBool(const char* pchSection, const char* pchKey, bool bValue,
                        vr::EVRSettingsError*) {
    Set(pchSection, pchKey, bValue);
}
void CSettings::SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                         vr::EVRSettingsError*) {
    Set(pchSection, pchKey, nValue);
}
void CSettings::SetFloat(const char* pchSection, const char* pchKey, float flValue,
                         vr::EVRSettingsError*) {
    Set(pchSection, pchKey, flValue);
}
void CSettings::SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                          vr::EVRSettingsError*) {
    Set(pchSection, pchKey, std::string(pchValue));
}

namespace {

template <class T>
T Numeric(const CSettings::Value_t* pValue) {
    if (!pValue)
        return T{};
    if (const auto* pbValue = std::get_if<bool>(pValue))
        return static_cast<T>(*pbValue);
    if (const auto* pnValue = std::get_if<int32_t>(pValue))
        return static_cast<T>(*pnValue);
    if (const auto* pflValue = std::get_if<float>(pValue))
        return static_cast<T>(*pflValue);
    return T{};
}

} // namespace

bool CSettings::GetBool(const char* pchSection, const char* pchKey, vr::EVRSettingsError* peError) {
    const std::scoped_lock lock(m_mutex);
    return Numeric<bool>(Find(pchSection, pchKey, peError));
}
int32_t CSettings::GetInt32(const char* pchSection, const char* pchKey,
                            vr::EVRSettingsError* peError) {
    const std::scoped_lock lock(m_mutex);
    return Numeric<int32_t>(Find(pchSection, pchKey, peError));
}
float CSettings::GetFloat(const char* pchSection, const char* pchKey,
                          vr::EVRSettingsError* peError) {
    const std::scoped_lock lock(m_mutex);
    return Numeric<float>(Find(pchSection, pchKey, peError));
}
void CSettings::GetString(const char* pchSection, const char* pchKey, char* pchValue,
                          uint32_t unValueSize, vr::EVRSettingsError* peError) {
    const std::scoped_lock lock(m_mutex);
    const Value_t* pValue = Find(pchSection, pchKey, peError);
    const auto* psValue = pValue ? std::get_if<std::string>(pValue) : nullptr;
    if (unValueSize == 0)
        return;
    const std::string sValue = psValue ? *psValue : std::string();
    const size_t unCopied = std::min<size_t>(sValue.size(), unValueSize - 1);
    std::memcpy(pchValue, sValue.data(), unCopied);
    pchValue[unCopied] = '\0';
}
void CSettings::RemoveSection(const char* pchSection, vr::EVRSettingsError*) {
    const std::scoped_lock lock(m_mutex);
    m_values.erase(pchSection);
}
void CSettings::RemoveKeyInSection(const char* pchSection, const char* pchKey,
                                   vr::EVRSettingsError*) {
    const std::scoped_lock lock(m_mutex);
    m_values[pchSection].erase(pchKey);
}

// ---- CInput ------------------------------------------------------------------------------------

vr::EVRInputError CInput::Create(vr::PropertyContainerHandle_t ulContainer, const char* pchName,
                                 vr::VRInputComponentHandle_t* pulComponent) {
    const std::scoped_lock lock(m_mutex);
    m_components.push_back({.ulContainer = ulContainer, .sName = pchName});
    *pulComponent = m_components.size();
    return vr::VRInputError_None;
}

CInput::Component_t* CInput::Get(vr::VRInputComponentHandle_t ulComponent) {
    if (ulComponent == 0 || ulComponent > m_components.size())
        return nullptr;
    return &m_components[ulComponent - 1];
}

const CInput::Component_t* CInput::Find(vr::PropertyContainerHandle_t ulContainer,
                                        const std::string& sName) const {
    const std::scoped_lock lock(m_mutex);
    for (const Component_t& component : m_components)
        if (component.ulContainer == ulContainer && component.sName == sName)
            return &component;
    return nullptr;
}

std::optional<CInput::Component_t> CInput::Copy(vr::PropertyContainerHandle_t ulContainer,
                                                const std::string& sName) const {
    const std::scoped_lock lock(m_mutex);
    for (const Component_t& component : m_components)
        if (component.ulContainer == ulContainer && component.sName == sName)
            return component;
    return std::nullopt;
}

vr::VRInputComponentHandle_t CInput::Handle(vr::PropertyContainerHandle_t ulContainer,
                                            const std::string& sName) const {
    const std::scoped_lock lock(m_mutex);
    for (size_t unIndex = 0; unIndex < m_components.size(); ++unIndex)
        if (m_components[unIndex].ulContainer == ulContainer &&
            m_components[unIndex].sName == sName)
            return unIndex + 1;
    return 0;
}

size_t CInput::Count(vr::PropertyContainerHandle_t ulContainer) const {
    const std::scoped_lock lock(m_mutex);
    return std::count_if(m_components.begin(), m_components.end(),
                         [&](const Component_t& c) { return c.ulContainer == ulContainer; });
}

std::vector<std::string> CInput::Names(vr::PropertyContainerHandle_t ulContainer) const {
    const std::scoped_lock lock(m_mutex);
    std::vector<std::string> names;
    for (const Component_t& component : m_components)
        if (component.ulContainer == ulContainer)
            names.push_back(component.sName);
    return names;
}

vr::EVRInputError CInput::CreateBooleanComponent(vr::PropertyContainerHandle_t ulContainer,
                                                 const char* pchName,
                                                 vr::VRInputComponentHandle_t* pulComponent) {
    return Create(ulContainer, pchName, pulComponent);
}
vr::EVRInputError CInput::UpdateBooleanComponent(vr::VRInputComponentHandle_t ulComponent,
                                                 bool bValue, double) {
    const std::scoped_lock lock(m_mutex);
    Component_t* pComponent = Get(ulComponent);
    if (!pComponent)
        return vr::VRInputError_InvalidHandle;
    pComponent->flValue = bValue;
    ++pComponent->nUpdates;
    return vr::VRInputError_None;
}
vr::EVRInputError CInput::CreateScalarComponent(vr::PropertyContainerHandle_t ulContainer,
                                                const char* pchName,
                                                vr::VRInputComponentHandle_t* pulComponent,
                                                vr::EVRScalarType, vr::EVRScalarUnits) {
    return Create(ulContainer, pchName, pulComponent);
}
vr::EVRInputError CInput::UpdateScalarComponent(vr::VRInputComponentHandle_t ulComponent,
                                                float flValue, double) {
    const std::scoped_lock lock(m_mutex);
    Component_t* pComponent = Get(ulComponent);
    if (!pComponent)
        return vr::VRInputError_InvalidHandle;
    pComponent->flValue = flValue;
    ++pComponent->nUpdates;
    return vr::VRInputError_None;
}
vr::EVRInputError CInput::CreateHapticComponent(vr::PropertyContainerHandle_t ulContainer,
                                                const char* pchName,
                                                vr::VRInputComponentHandle_t* pulComponent) {
    return Create(ulContainer, pchName, pulComponent);
}
vr::EVRInputError CInput::CreateSkeletonComponent(vr::PropertyContainerHandle_t ulContainer,
                                                  const char* pchName, const char*, const char*,
                                                  vr::EVRSkeletalTrackingLevel,
                                                  const vr::VRBoneTransform_t*, uint32_t,
                                                  vr::VRInputComponentHandle_t* pulComponent) {
    return Create(ulContainer, pchName, pulComponent);
}
vr::EVRInputError CInput::UpdateSkeletonComponent(vr::VRInputComponentHandle_t ulComponent,
                                                  vr::EVRSkeletalMotionRange eMotionRange,
                                                  const vr::VRBoneTransform_t* pBones,
                                                  uint32_t unBoneCount) {
    const std::scoped_lock lock(m_mutex);
    Component_t* pComponent = Get(ulComponent);
    if (!pComponent)
        return vr::VRInputError_InvalidHandle;
    pComponent->bones.assign(pBones, pBones + unBoneCount);
    pComponent->rangeBones[eMotionRange] = pComponent->bones;
    ++pComponent->nSkeletonUpdates;
    return vr::VRInputError_None;
}
vr::EVRInputError CInput::CreatePoseComponent(vr::PropertyContainerHandle_t ulContainer,
                                              const char* pchName,
                                              vr::VRInputComponentHandle_t* pulComponent) {
    return Create(ulContainer, pchName, pulComponent);
}
vr::EVRInputError CInput::UpdatePoseComponent(vr::VRInputComponentHandle_t ulComponent,
                                              const vr::HmdMatrix34_t* pOffset, double) {
    const std::scoped_lock lock(m_mutex);
    Component_t* pComponent = Get(ulComponent);
    if (!pComponent || !pOffset)
        return vr::VRInputError_InvalidHandle;
    pComponent->pose = *pOffset;
    ++pComponent->nUpdates;
    return vr::VRInputError_None;
}
vr::EVRInputError CInput::CreateEyeTrackingComponent(vr::PropertyContainerHandle_t ulContainer,
                                                     const char* pchName,
                                                     vr::VRInputComponentHandle_t* pulComponent) {
    return Create(ulContainer, pchName, pulComponent);
}
vr::EVRInputError CInput::UpdateEyeTrackingComponent(vr::VRInputComponentHandle_t ulComponent,
                                                     const vr::EyeTrackingData_t* pData, double) {
    const std::scoped_lock lock(m_mutex);
    Component_t* pComponent = Get(ulComponent);
    if (!pComponent || !pData)
        return vr::VRInputError_InvalidHandle;
    pComponent->eye = *pData;
    ++pComponent->nUpdates;
    return vr::VRInputError_None;
}

// ---- CHost -------------------------------------------------------------------------------------

bool CHost::TrackedDeviceAdded(const char* pchSerial, vr::ETrackedDeviceClass eClass,
                               vr::ITrackedDeviceServerDriver* pDevice) {
    added.push_back({pchSerial, eClass, pDevice});
    return true;
}

void CHost::TrackedDevicePoseUpdated(vr::TrackedDeviceIndex_t unDevice,
                                     const vr::DriverPose_t& pose, uint32_t) {
    poses[unDevice] = pose;
    ++poseCounts[unDevice];
}

// ---- CDeviceSession ----------------------------------------------------------------------------

CDeviceSession::CDeviceSession(vr::IVRProperties& properties, vr::IVRPaths& paths)
    : m_properties(properties), m_paths(paths) {}

CDeviceSession::~CDeviceSession() = default;

void CDeviceSession::CreateHandDevices() {
    for (int nHand = 0; nHand < 2; ++nHand) {
        controllers[nHand] = std::make_unique<TRLControllerDriver>(nHand, *this);
        handTrackers[nHand] = std::make_unique<TRLHandTrackingDriver>(nHand, *this);
    }
}

TRLBaseControllerDriver* CDeviceSession::ControllerDevice(int nHand, ETRLControllerKind eKind) {
    if (nHand < 0 || nHand > 1)
        return nullptr;
    if (eKind == TRLControllerKind_Controller)
        return controllers[nHand].get();
    if (eKind == TRLControllerKind_HandTracking)
        return handTrackers[nHand].get();
    return nullptr;
}

void CDeviceSession::Receive(ValueTransportID unId, const void* pData, size_t unSize) {
    m_pHeadset->SetVariableEx(unId, pData, unSize, true);
    std::vector<std::byte> buffer(2048);
    // Enough rounds for the largest value the tests send; each round carries at least a chunk.
    for (int nRound = 0; nRound < 64; ++nRound) {
        const size_t unOut = m_pHeadset->BuildPayload(buffer.data(), buffer.size());
        if (unOut)
            m_pValues->ProcessPayload(buffer.data(), unOut);
        const size_t unBack = m_pValues->BuildPayload(buffer.data(), buffer.size());
        if (unBack)
            m_pHeadset->ProcessPayload(buffer.data(), unBack);
        if (unOut == 0 && unBack == 0)
            break;
    }
}

void CDeviceSession::DeliverTracking(const TRLTrackingRecord_t& record) {
    intake.Intake(record);
    for (int nHand = 0; nHand < 2; ++nHand) {
        const auto eWanted = static_cast<ETRLControllerKind>(record.hands[nHand].unWantedKind);
        TRLBaseControllerDriver* pWanted = ControllerDevice(nHand, eWanted);
        if (eWanted != activeKinds[nHand] && pWanted) {
            if (pWanted->IsActivated())
                pWanted->PostPoseUnavailable();
            if (ControllerDevice(nHand, activeKinds[nHand])->IsActivated())
                ControllerDevice(nHand, activeKinds[nHand])->PostDisconnected();
            activeKinds[nHand] = eWanted;
        }
        TRLBaseControllerDriver* pActive = ControllerDevice(nHand, activeKinds[nHand]);
        if (pActive->IsActivated() &&
            (pActive->Kind() != TRLControllerKind_HandTracking || bHandTracking))
            pActive->OnTrackingInput(nHand, record, intake.SlotPose(nHand + 1));
    }
}

double CDeviceSession::GetStatistic(const char* pchName, double flDefault) {
    const auto found = statistics.find(pchName);
    return found == statistics.end() ? flDefault : found->second;
}

bool CDeviceSession::QueueMessage(const TRLRecord_t& record) {
    queued.push_back(TRLCopyRecord(record));
    return true;
}

uint32_t CDeviceSession::NextFrameTime(uint32_t unTime) {
    if (unFramePeriod == 0)
        return unTime;
    const int64_t nPhase = static_cast<int32_t>(unVsyncReference - unTime) % int64_t(unFramePeriod);
    return unTime + static_cast<uint32_t>(nPhase < 0 ? nPhase + unFramePeriod : nPhase);
}

} // namespace fakes
