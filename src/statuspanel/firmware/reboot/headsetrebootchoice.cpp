#include "statuspanel/firmware/reboot/headsetrebootchoice.h"

#include "statuspanel/firmware/reboot/headsettoolsreboothelper.h"
#include "statuspanel/firmware/reboot/onyxahmdreboothelper.h"
#include "statuspanel/hid/usbpresence.h"

EHeadsetRebootHelper ChooseHeadsetRebootHelper(const QString& sControllerType) {
    if (sControllerType == QLatin1String("onyxahmd"))
        return EHeadsetRebootHelper::OnyxaHmd;
    if (sControllerType == QLatin1String("vive") || sControllerType == QLatin1String("vive_pro"))
        return EHeadsetRebootHelper::HeadsetTools;
    if (HasOnyxaHmd())
        return EHeadsetRebootHelper::OnyxaHmd;
    if (HasPartnerHeadset())
        return EHeadsetRebootHelper::HeadsetTools;
    return EHeadsetRebootHelper::None;
}

std::unique_ptr<CQRebootHelper::IHardwareRebootHelper>
MakeHeadsetRebootHelper(EHeadsetRebootHelper eHelper) {
    switch (eHelper) {
    case EHeadsetRebootHelper::HeadsetTools:
        return std::make_unique<CQHeadsetToolsRebootHelper>();
    case EHeadsetRebootHelper::OnyxaHmd:
        return std::make_unique<CQOnyxaHmdRebootHelper>();
    case EHeadsetRebootHelper::None:
        break;
    }
    return nullptr;
}
