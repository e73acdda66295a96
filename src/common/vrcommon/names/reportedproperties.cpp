/*
 * Builds the id list of a device report by expanding a table of id ranges, and separately picks
 * out with a switch the few ids that tell one device from another. The order of the table's rows
 * is the order of the output, so moving a row moves its properties in the report.
 */
#include "vrcommon/names/reportedproperties.h"

using namespace vr;

namespace {

/// Consecutive ids, both ends included.
struct PropertyRun_t {
    ETrackedDeviceProperty eFirst;
    // Defaults to the first id, so a row with a single id is a run of length one.
    ETrackedDeviceProperty eLast = eFirst;
};

// A run takes in all numbers between its ends, so an id that the enumeration gains inside one is
// reported without a change here.
constexpr PropertyRun_t k_reportedRuns[] = {
    {Prop_TrackingSystemName_String, Prop_Firmware_ForceUpdateRequired_Bool},
    {Prop_ParentDriver_Uint64, Prop_ResourceRoot_String},
    {Prop_ReportsTimeSinceVSync_Bool, Prop_CurrentUniverseId_Uint64},
    {Prop_PreviousUniverseId_Uint64_deprecated},
    {Prop_DisplayFirmwareVersion_Uint64, Prop_DisplaySuppressed_Bool},
    {Prop_NamedIconPathTrackingReferenceDeviceOff_String},
    {Prop_NamedIconPathControllerLeftDeviceOff_String,
     Prop_NamedIconPathControllerRightDeviceOff_String},
    {Prop_DoNotApplyPrediction_Bool},
    {Prop_AttachedDeviceId_String, Prop_ControllerRoleHint_Int32},
    {Prop_FieldOfViewLeftDegrees_Float, Prop_ModeLabel_String},
    {Prop_IconPathName_String, Prop_NamedIconPathDeviceStandby_String},
    {Prop_NamedIconPathDeviceStandbyAlert_String},
    {Prop_NamedIconPathDeviceAlertLow_String},
};

} // namespace

bool IsDeviceIdentityProperty(ETrackedDeviceProperty eProperty) {
    switch (eProperty) {
    case Prop_TrackingSystemName_String:
    case Prop_ModelNumber_String:
    case Prop_SerialNumber_String:
    case Prop_ManufacturerName_String:
    case Prop_HardwareRevision_String:
    case Prop_DeviceClass_Int32:
        return true;
    default:
        return false;
    }
}

std::vector<ETrackedDeviceProperty> GetReportedDevicePropertyIds() {
    std::vector<ETrackedDeviceProperty> ids;
    for (const PropertyRun_t& run : k_reportedRuns) {
        // Counts in plain integers because the enumeration has no ++. Numbers inside a run that
        // have no name are added too.
        for (uint32_t unId = run.eFirst; unId <= run.eLast; ++unId)
            ids.push_back(ETrackedDeviceProperty(unId));
    }
    return ids;
}
