#pragma once

#include "os/process.h"
#include "vrcommon/images/image.h"

/// What the headset showed last while a program ran. Once the program has gone its frames are gone
/// too, so the panel is looked at every now and then until that happens.
class CLastPicture {
public:
    /// Without a file it does nothing.
    explicit CLastPicture(std::string sFile) : m_sFile(std::move(sFile)) {}

    /// Looks if it is time to, or if this is the last chance.
    void Update(os::CProcess& program, bool bLastChance);

    /// False after a complaint on standard error.
    bool Save() const;

    /// Whether a picture is wanted and the headset has shown none yet.
    bool IsWaiting() const { return !m_sFile.empty() && !m_image; }

private:
    const std::string m_sFile;
    os::CDeadline m_nextLook = os::Duration::zero();
    std::optional<Image_t> m_image;
};
