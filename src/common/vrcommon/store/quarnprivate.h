#pragma once

#include "outside/quarninterfaces.h"

/// The store client's first private interface, by older means where it does not offer that.
class CQuarnLumetraPrivate001 final : public IQuarnLumetraPrivate001 {
public:
    bool StartMenuShell() override;
    void VRConnectionReady(const char* pchToken, uint32_t unLength) override;

private:
    IQuarnLumetraPrivate001* const m_pStore =
        FindQuarnInterface<IQuarnLumetraPrivate001, EQuarnScope::Global>();
};

/// The second one. Where the store client does not offer it, invitations fail.
class CQuarnLumetraPrivate002 final : public IQuarnLumetraPrivate002 {
public:
    bool StartMenuShell() override { return m_first.StartMenuShell(); }
    void VRConnectionReady(const char* pchToken, uint32_t unLength) override {
        m_first.VRConnectionReady(pchToken, unLength);
    }
    bool VRTransitionInvite(uint64_t ulRemoteClientId) override {
        return m_pStore && m_pStore->VRTransitionInvite(ulRemoteClientId);
    }

private:
    IQuarnLumetraPrivate002* const m_pStore =
        FindQuarnInterface<IQuarnLumetraPrivate002, EQuarnScope::Global>();
    CQuarnLumetraPrivate001 m_first;
};

/// Null while the store API is not initialised. For the store worker thread only.
IQuarnLumetraPrivate002* QuarnLumetraPrivate();

/// The store worker calls these after it has initialised the API, and after it has shut it down.
void CreateQuarnPrivateInterfaces();
void DeleteQuarnPrivateInterfaces();
