#pragma once

// A station's attributes as Bluetooth LE shows them: services, each with its characteristics and
// their configuration descriptors, on handles given out in order. It answers the link program's
// attribute commands (SERVICES, CHARS, DESCS, READ, WRITE_W_RESP, WRITE_WO_RESP) with the reply
// lines, the attribute protocol's result and the notifications that a write caused. What a
// characteristic shows and what a write does are the station's, given as handlers.
//
// A station's database is built once:
//
//     database.AddService(GattUuid_t::Short(0x180A));
//     database.AddCharacteristic({.sName = "firmware_revision", .uuid = GattUuid_t::Short(0x2A26),
//                                 .read = [&] { return Bytes(RevisionText()); }});
//     database.AddCharacteristic({.sName = "enter_bootloader", .uuid = GattUuid_t::Long(...),
//                                 .write = [&](auto value, CGattContext& context) {
//                                     context.Indicate(...); return GattStatus_Success; },
//                                 .bNeedsPairing = true, .bIndicates = true});

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace basestations {

/// Results of the attribute protocol, as the link reports them on its "RET:" line.
enum EGattStatus : int {
    GattStatus_Success = 0x00,
    GattStatus_InvalidHandle = 0x01,
    GattStatus_ReadNotPermitted = 0x02,
    GattStatus_WriteNotPermitted = 0x03,
    GattStatus_InvalidPdu = 0x04,
    GattStatus_InsufficientAuthentication = 0x05,
    GattStatus_RequestNotSupported = 0x06,
    GattStatus_InvalidAttributeLength = 0x0D,
};

/// A 16-bit identifier, or a 128-bit one as 32 upper-case hexadecimal digits.
struct GattUuid_t {
    uint16_t unShort = 0;
    std::string sLong;

    static GattUuid_t Short(uint16_t unUuid) { return {unUuid, {}}; }
    static GattUuid_t Long(std::string_view svUuid) { return {0, std::string(svUuid)}; }
    bool operator==(const GattUuid_t&) const = default;
};

/// One connection's view of the database: whether it paired, and which characteristics it
/// asked to be told about. A new connection starts with neither.
struct GattConnection_t {
    uint64_t ulNumber = 0;
    bool bPaired = false;
    /// Value handle to the configuration written to its descriptor (1 notify, 2 indicate).
    std::map<uint16_t, uint8_t> subscriptions;
};

/// What a write handler may do besides answering: tell the connection of a changed value.
class CGattContext {
public:
    CGattContext(GattConnection_t& connection, std::vector<std::string>& notifications)
        : m_connection(connection), m_notifications(notifications) {}

    /// Sent after the write's result, when the connection subscribed to the characteristic.
    void Notify(uint16_t unValueHandle, std::span<const uint8_t> value);
    GattConnection_t& Connection() { return m_connection; }

private:
    GattConnection_t& m_connection;
    std::vector<std::string>& m_notifications;
};

/// Nothing: the station refuses the read now.
using GattReadHandler_t = std::function<std::optional<std::vector<uint8_t>>()>;
/// The attribute protocol's result of the write.
using GattWriteHandler_t =
    std::function<EGattStatus(std::span<const uint8_t> value, CGattContext& context)>;

struct GattCharacteristic_t {
    /// What the station's record of writes calls it.
    std::string sName;
    GattUuid_t uuid;
    /// None: not readable.
    GattReadHandler_t read;
    /// None: not writable.
    GattWriteHandler_t write;
    /// Writes are refused with insufficient authentication until the connection paired.
    bool bNeedsPairing = false;
    /// It has a configuration descriptor, through which notifications are switched on.
    bool bIndicates = false;
};

/// The reply to one command.
struct GattReply_t {
    std::vector<std::string> lines;
    int nReturnCode = GattStatus_Success;
    std::vector<std::string> notifications;
};

/// A write that reached a characteristic's handler: its name and value in hexadecimal.
struct GattWriteRecord_t {
    std::string sName;
    std::string sValue;
};

class CGattDatabase {
public:
    /// Begins a service; the characteristics added next belong to it.
    void AddService(GattUuid_t uuid);
    /// The characteristic's value handle.
    uint16_t AddCharacteristic(GattCharacteristic_t characteristic);
    /// The value handle of the first characteristic with this identifier, 0 when none.
    uint16_t FindValueHandle(const GattUuid_t& uuid) const;

    /// One command of the link, its keyword and the rest of its text. Services are listed only
    /// to a connection that explored them, or when bServicesKnown.
    GattReply_t Handle(const std::string& sKeyword, const std::string& sArguments,
                       GattConnection_t& connection, bool bServicesKnown);

    /// Called with each write that a handler accepted.
    void SetWriteObserver(std::function<void(const GattWriteRecord_t&)> observer) {
        m_writeObserver = std::move(observer);
    }

private:
    struct Service_t {
        GattUuid_t uuid;
        uint16_t unHandle = 0;
        uint16_t unEndHandle = 0;
    };
    struct Entry_t {
        GattCharacteristic_t characteristic;
        uint16_t unValueHandle = 0;
        /// 0 without one.
        uint16_t unDescriptorHandle = 0;
    };

    GattReply_t Services(const std::string& sArguments, bool bServicesKnown) const;
    GattReply_t Characteristics(const std::string& sArguments) const;
    GattReply_t Descriptors(const std::string& sArguments) const;
    GattReply_t Read(const std::string& sArguments) const;
    GattReply_t Write(const std::string& sArguments, GattConnection_t& connection);
    const Entry_t* FindByHandle(uint16_t unHandle) const;
    Entry_t* FindByDescriptor(uint16_t unHandle);

    std::vector<Service_t> m_services;
    std::vector<Entry_t> m_entries;
    uint16_t m_unNextHandle = 1;
    std::function<void(const GattWriteRecord_t&)> m_writeObserver;
};

/// "UUID16:180A" or "UUID128:<32 digits>", as the link lists an attribute.
std::string UuidText(const GattUuid_t& uuid);

} // namespace basestations
