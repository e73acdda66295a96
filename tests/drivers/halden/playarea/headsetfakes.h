#pragma once

#include "drivers/halden/playarea/haldensession.h"

#include "support/driverfakes/discardingproperties.h"
#include "support/driverfakes/refusingdriverinput.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

/// A session bound to the stand-in runtime, which the test can mark as not ready.
class CBoundSession final : public IHaldenSession {
public:
    CBoundSession(const LibOvrApi_t& api, OvrSession_t session) : m_api(api), m_session(session) {}

    bool IsSessionReady() const override { return m_bReady; }
    bool UseSession(const Use& use) const override {
        if (!m_session)
            return false;
        use(m_api, m_session);
        return true;
    }

    bool m_bReady = true;

private:
    const LibOvrApi_t& m_api;
    OvrSession_t m_session;
};

/// Keeps every value written to its containers, in order.
class CPropertyRecorder final : public CDiscardingProperties {
public:
    struct Write_t {
        vr::PropertyContainerHandle_t ulContainer;
        std::vector<uint8_t> value;
    };

    template <class Value>
    std::vector<Value> Values(vr::ETrackedDeviceProperty eProperty) const {
        std::vector<Value> values;
        const auto found = m_writes.find(eProperty);
        if (found == m_writes.end())
            return values;
        for (const Write_t& write : found->second) {
            Value value{};
            std::memcpy(&value, write.value.data(), std::min(sizeof(value), write.value.size()));
            values.push_back(value);
        }
        return values;
    }
    std::string LastString(vr::ETrackedDeviceProperty eProperty) const {
        const auto found = m_writes.find(eProperty);
        if (found == m_writes.end() || found->second.empty())
            return {};
        const std::vector<uint8_t>& value = found->second.back().value;
        return std::string(value.begin(), value.end()).c_str();
    }
    size_t Count(vr::ETrackedDeviceProperty eProperty) const {
        const auto found = m_writes.find(eProperty);
        return found == m_writes.end() ? 0 : found->second.size();
    }

    vr::ETrackedPropertyError WritePropertyBatch(vr::PropertyContainerHandle_t ulContainer,
                                                 vr::PropertyWrite_t* pBatch,
                                                 uint32_t unCount) override {
        for (uint32_t unAt = 0; unAt < unCount; ++unAt) {
            const auto* pBytes = static_cast<const uint8_t*>(pBatch[unAt].pBuffer);
            m_writes[pBatch[unAt].eProperty].push_back(
                {ulContainer, {pBytes, pBytes + pBatch[unAt].unBufferSize}});
            pBatch[unAt].eError = vr::TrackedProp_Success;
        }
        return vr::TrackedProp_Success;
    }

private:
    std::map<vr::ETrackedDeviceProperty, std::vector<Write_t>> m_writes;
};

/// Keeps the boolean updates of every component; the rest of the interface refuses.
class CBooleanRecorder final : public CRefusingDriverInput {
public:
    CBooleanRecorder()
        : CRefusingDriverInput(vr::VRInputError_InvalidHandle, vr::VRInputError_InvalidHandle) {}

    struct Update_t {
        vr::VRInputComponentHandle_t ulComponent;
        bool bValue;
    };

    std::vector<Update_t> Updates() const {
        const std::scoped_lock lock(m_mutex);
        return m_updates;
    }

    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t ulComponent, bool bValue,
                                             double) override {
        const std::scoped_lock lock(m_mutex);
        m_updates.push_back({ulComponent, bValue});
        return vr::VRInputError_None;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Update_t> m_updates;
};
