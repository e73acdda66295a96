#pragma once

#include <string>

namespace vr {

/// Turns tokens into texts in the user's language.
class ILocalizationManager {
public:
    /// An unknown token comes back as it is. "%1$s" to "%3$s" are replaced by the arguments.
    virtual std::string LocalizeTokenWithArgs(const std::string& sContext,
                                              const std::string& sToken, const std::string& sArg1,
                                              const std::string& sArg2,
                                              const std::string& sArg3) = 0;

protected:
    ~ILocalizationManager() = default;
};

inline constexpr char ILocalizationManager_Version[] = "LocalizationManager";

} // namespace vr
