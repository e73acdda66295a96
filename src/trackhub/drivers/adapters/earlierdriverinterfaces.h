#pragma once

#include <memory>
#include <vector>

class CDriverInputAdapterManager;
class InterfaceRegistrationBase;
namespace vr {
class IVRBlockQueue;
class IVRIOBuffer;
class IVRPaths;
} // namespace vr

/// Registers every earlier version that drivers may ask their context for. Drivers keep what they
/// get, so this must outlive them.
class CEarlierDriverInterfaces {
public:
    CEarlierDriverInterfaces(CDriverInputAdapterManager& legacyInput, vr::IVRPaths& paths,
                             vr::IVRIOBuffer& ioBuffers, vr::IVRBlockQueue& blockQueues);
    ~CEarlierDriverInterfaces();

private:
    /// One adapter for each driver, on top of that driver's latest object.
    template <class Adapter, class... Factory>
    void AddPerDriver(const char* pchVersion, Factory... factory);

    /// One adapter for all drivers.
    template <class Adapter>
    void AddShared(const char* pchVersion, typename Adapter::Target_t& latest);

    std::vector<std::shared_ptr<void>> m_sharedAdapters;
    std::vector<std::unique_ptr<InterfaceRegistrationBase>> m_registrations;
};
