#pragma once

#include "vrcommon/sharedstate/systemlayerstate.h"

#include <atomic>
#include <type_traits>

/// Reaches the overlays in the system layer's block by their handles, under the block's lock. While
/// the block is closed every handle is invalid.
class COverlayBlock {
public:
    using State_t = SystemLayerSharedState_t;

    explicit COverlayBlock(const CSharedBlock<State_t>& block) : m_block(block) {}

    CSharedBlockLock<State_t> Lock() const { return m_block.Lock(); }

    /// Calls function(record) or function(state, record), which may return an error.
    template <class Function>
    vr::EVROverlayError With(vr::VROverlayHandle_t ulOverlay, Function function) const {
        const auto pState = Lock();
        SystemLayerOverlay_t* pOverlay = pState ? pState->GetOverlay(ulOverlay) : nullptr;
        if (!pOverlay)
            return vr::VROverlayError_InvalidHandle;
        const auto call = [&] {
            if constexpr (std::is_invocable_v<Function, SystemLayerOverlay_t&>)
                return function(*pOverlay);
            else
                return function(*pState, *pOverlay);
        };
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            return vr::VROverlayError_None;
        } else {
            return call();
        }
    }

    /// The field is one of the record or of the key entry.
    template <class T, class Owner>
    vr::EVROverlayError Get(vr::VROverlayHandle_t ulOverlay, T Owner::*pField, T* pValue) const {
        if (!pValue)
            return vr::VROverlayError_InvalidParameter;
        return With(ulOverlay, [&](State_t& state, SystemLayerOverlay_t&) {
            *pValue = Select<Owner>(state, ulOverlay).*pField;
        });
    }

    template <class T, class Owner>
    vr::EVROverlayError Set(vr::VROverlayHandle_t ulOverlay, T Owner::*pField,
                            const T* pValue) const {
        if (!pValue)
            return vr::VROverlayError_InvalidParameter;
        return With(ulOverlay, [&](State_t& state, SystemLayerOverlay_t&) {
            Select<Owner>(state, ulOverlay).*pField = *pValue;
        });
    }

    /// Whether any of the bits is set in that word of the record.
    vr::EVROverlayError TestBits(vr::VROverlayHandle_t ulOverlay,
                                 uint32_t SystemLayerOverlay_t::*pWord, uint32_t unBits,
                                 bool* pbAny) const {
        if (!pbAny)
            return vr::VROverlayError_InvalidParameter;
        uint32_t unWord = 0;
        const vr::EVROverlayError eError = Get(ulOverlay, pWord, &unWord);
        *pbAny = unWord & unBits;
        return eError;
    }

    /// A field of the block itself; the fallback while it is closed.
    template <class T>
    T Read(T State_t::*pField, std::type_identity_t<T> fallback = {}) const {
        const auto pState = Lock();
        return pState ? (*pState).*pField : fallback;
    }

    /// A counter of the block that only grows, read without the lock; 0 while the block is closed.
    /// Its writers change it atomically, under the lock.
    uint64_t ReadCounter(uint64_t State_t::*pField) const {
        State_t* pState = m_block.GetUnlocked();
        return pState ? std::atomic_ref((*pState).*pField).load(std::memory_order_acquire) : 0;
    }

private:
    template <class Owner>
    static Owner& Select(State_t& state, vr::VROverlayHandle_t ulOverlay) {
        if constexpr (std::is_same_v<Owner, SystemLayerOverlayKey_t>)
            return state.overlayKeys[*GetOverlaySlot(ulOverlay)];
        else
            return state.overlays[*GetOverlaySlot(ulOverlay)];
    }

    const CSharedBlock<State_t>& m_block;
};
