#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The module's list of interfaces by version name: the only road from a name to an object. A name
// matches as a whole and with its case, and the newest registration of a name answers. Any thread
// may look up and call the Register functions. A lookup walks the list, so keep what it gives.

/// Answers one version name for as long as it lives. Make and destroy one only while no other
/// thread looks up that name.
class InterfaceRegistrationBase {
public:
    explicit InterfaceRegistrationBase(std::string_view svVersion);
    InterfaceRegistrationBase(const InterfaceRegistrationBase&) = delete;
    InterfaceRegistrationBase& operator=(const InterfaceRegistrationBase&) = delete;
    virtual ~InterfaceRegistrationBase();

    /// The same object each time, which the caller never deletes. Null when it needs an owner.
    virtual void* CreateInterface() = 0;

    /// The object that serves this owner. Null when the registration knows no owners.
    virtual void* CreateInterfaceFor(void* /*pOwner*/) { return nullptr; }

private:
    friend InterfaceRegistrationBase* FindInterfaceRegistration(std::string_view svVersion);
    friend void ReplaceInterfaceRegistration(std::string_view svVersion, void* pInterface);

    InterfaceRegistrationBase* m_pNext = nullptr;
    std::string m_sVersion;
    bool m_bHidden = false;
};

/// Answers with a given object or table of functions.
class GenericInterfaceRegistration final : public InterfaceRegistrationBase {
public:
    GenericInterfaceRegistration(std::string_view svVersion, void* pInterface)
        : InterfaceRegistrationBase(svVersion), m_pInterface(pInterface) {}

    void* CreateInterface() override { return m_pInterface; }

private:
    void* m_pInterface;
};

/// Answers with one Adapter for each owner, such as an earlier version of the host for each
/// driver's latest one. Adapter is made from an `Owner&`, and handed out as an Interface.
template <class Interface, class Adapter, class Owner>
class PerOwnerInterfaceRegistration final : public InterfaceRegistrationBase {
public:
    using Factory_t = std::function<std::unique_ptr<Adapter>(Owner&)>;

    /// The factory is for an Adapter that needs more than its owner.
    explicit PerOwnerInterfaceRegistration(std::string_view svVersion,
                                           Factory_t factory = MakeFromOwner)
        : InterfaceRegistrationBase(svVersion), m_factory(std::move(factory)) {}

    void* CreateInterface() override { return nullptr; }
    void* CreateInterfaceFor(void* pOwner) override {
        return static_cast<Interface*>(&GetAdapter(*static_cast<Owner*>(pOwner)));
    }

    Adapter& GetAdapter(Owner& owner) {
        const std::lock_guard lock(m_mutex);
        std::unique_ptr<Adapter>& pAdapter = m_adapters[&owner];
        if (!pAdapter)
            pAdapter = m_factory(owner);
        return *pAdapter;
    }

private:
    static std::unique_ptr<Adapter> MakeFromOwner(Owner& owner) {
        return std::make_unique<Adapter>(owner);
    }

    const Factory_t m_factory;
    std::mutex m_mutex;
    std::map<Owner*, std::unique_ptr<Adapter>> m_adapters;
};

/// Each is null for a name that is not registered.
InterfaceRegistrationBase* FindInterfaceRegistration(std::string_view svVersion);
void* CreateRegisteredInterface(std::string_view svVersion);
void* CreateRegisteredInterfaceFor(std::string_view svVersion, void* pOwner);

bool IsInterfaceVersionRegistered(std::string_view svVersion);

/// Registers the pointer until the module is unloaded. It must point at exactly the interface
/// class that the version names, which RegisterInterface sees to.
InterfaceRegistrationBase* RegisterGenericInterface(std::string_view svVersion, void* pInterface);

template <class Interface>
void RegisterInterface(std::string_view svVersion, std::type_identity_t<Interface>* pInterface) {
    RegisterGenericInterface(svVersion, pInterface);
}

/// Hides the registration that answers the name for good, and registers the pointer in its place.
/// Whoever has cached the old object must look it up again.
void ReplaceInterfaceRegistration(std::string_view svVersion, void* pInterface);
