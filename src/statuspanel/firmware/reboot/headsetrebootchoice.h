#pragma once

#include "statuspanel/firmware/reboot/reboothelper.h"

#include <QString>

#include <memory>

enum class EHeadsetRebootHelper { None, HeadsetTools, OnyxaHmd };

/// By the headset's controller type ("onyxahmd", "vive", "vive_pro"); for any other the attached
/// USB devices decide: the system's own headset hub, else the partner's headset.
EHeadsetRebootHelper ChooseHeadsetRebootHelper(const QString& sControllerType);

/// Null for None.
std::unique_ptr<CQRebootHelper::IHardwareRebootHelper>
MakeHeadsetRebootHelper(EHeadsetRebootHelper eHelper);
