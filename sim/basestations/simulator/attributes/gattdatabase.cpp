/*
 * Builds a table of attributes and answers the link's text commands from it. Adding services and
 * characteristics hands out rising handles; Handle then picks the method for a command's keyword,
 * which finds its options with regular expressions and looks up entries by handle. Reads and
 * writes run the handlers stored with a characteristic, and a refused command comes back as a
 * return code without lines. Pairing and subscriptions live in the connection that the caller
 * passes in, not in the table.
 */
#include "basestations/simulator/attributes/gattdatabase.h"

#include "basestations/protocol/stationprotocol.h"

#include <cstdio>
#include <cstdlib>
#include <regex>

namespace basestations {
namespace {

/// The characteristic properties that a discovery lists.
enum ECharacteristicProperty : uint8_t {
    CharacteristicProperty_Read = 0x02,
    CharacteristicProperty_WriteWithoutResponse = 0x04,
    CharacteristicProperty_Write = 0x08,
    CharacteristicProperty_Indicate = 0x20,
};

constexpr uint16_t k_unConfigurationDescriptor = 0x2902;

std::string Hex4(unsigned unValue) {
    char achText[8];
    // Padded with zeros, so 0x2A gives "002A"; the mask keeps the text at four digits.
    std::snprintf(achText, sizeof(achText), "%4.4X", unValue & 0xFFFF);
    return achText;
}

// The option may stand anywhere in the arguments. The pattern's first group must capture at most
// four hexadecimal digits, or the cast would cut the number.
std::optional<uint16_t> Option(const std::string& sArguments, const std::regex& pattern) {
    std::smatch match;
    if (!std::regex_search(sArguments, match, pattern))
        return std::nullopt;
    return static_cast<uint16_t>(std::strtoul(match[1].str().c_str(), nullptr, 16));
}

/// The options of the link's attribute commands, compiled once.
struct CommandOptions_t {
    // Handles and identifiers match in upper case only; the written value further down may use
    // either case.
    std::regex handle{"-H ([0-9A-F]{4})"};
    std::regex start{"-S ([0-9A-F]{4})"};
    std::regex end{"-E ([0-9A-F]{4})"};
    std::regex shortUuid{"-U16 ([0-9A-F]{4})"};
    std::regex longUuid{"-U128 ([0-9A-F]{32})"};
    // Tied to the end of the text, so a value with any other character in it does not match. An
    // empty value does match, and Write refuses it.
    std::regex writtenValue{"-H [0-9A-F]{4} ([0-9A-Fa-f]*)$"};
};

const CommandOptions_t& Options() {
    static const CommandOptions_t s_options;
    return s_options;
}

struct HandleRange_t {
    uint16_t unFirst;
    uint16_t unLast;
    bool Holds(uint16_t unHandle) const { return unHandle >= unFirst && unHandle <= unLast; }
};

/// "-S first -E last"; nothing when either is missing or they are out of order.
std::optional<HandleRange_t> HandleRange(const std::string& sArguments) {
    // Equal ends are allowed and mean a range of one handle.
    const auto first = Option(sArguments, Options().start);
    const auto last = Option(sArguments, Options().end);
    if (!first || !last || *first > *last)
        return std::nullopt;
    return HandleRange_t{*first, *last};
}

GattReply_t Status(int nStatus) {
    GattReply_t reply;
    reply.nReturnCode = nStatus;
    return reply;
}

} // namespace

std::string UuidText(const GattUuid_t& uuid) {
    return uuid.sLong.empty() ? "UUID16:" + Hex4(uuid.unShort) : "UUID128:" + uuid.sLong;
}

void CGattContext::Notify(uint16_t unValueHandle, std::span<const uint8_t> value) {
    // Subscriptions are kept under the value handle, although the link writes them to the
    // descriptor's handle. A stored 0 means switched off again.
    const auto subscription = m_connection.subscriptions.find(unValueHandle);
    if (subscription == m_connection.subscriptions.end() || subscription->second == 0)
        return;
    m_notifications.push_back("HANDLE:" + Hex4(unValueHandle) + " " + BytesToHex(value));
}

void CGattDatabase::AddService(GattUuid_t uuid) {
    // The service ends at its own handle until AddCharacteristic moves the end along.
    const uint16_t unHandle = m_unNextHandle++;
    m_services.push_back({std::move(uuid), unHandle, unHandle});
}

uint16_t CGattDatabase::AddCharacteristic(GattCharacteristic_t characteristic) {
    Entry_t entry;
    // In a new database with one service on handle 1, the first characteristic's declaration takes
    // 2, its value 3 and its descriptor, if it indicates, 4; the service then spans 1 to 4. The
    // declaration's handle is used up without being stored.
    ++m_unNextHandle; // the declaration
    entry.unValueHandle = m_unNextHandle++;
    if (characteristic.bIndicates)
        entry.unDescriptorHandle = m_unNextHandle++;
    entry.characteristic = std::move(characteristic);
    // A characteristic belongs to the service added last, so the order of the calls decides the
    // ranges.
    if (!m_services.empty())
        m_services.back().unEndHandle = static_cast<uint16_t>(m_unNextHandle - 1);
    m_entries.push_back(std::move(entry));
    return m_entries.back().unValueHandle;
}

uint16_t CGattDatabase::FindValueHandle(const GattUuid_t& uuid) const {
    for (const Entry_t& entry : m_entries)
        if (entry.characteristic.uuid == uuid)
            return entry.unValueHandle;
    // Handles are given out from 1, so 0 is free to mean none.
    return 0;
}

GattReply_t CGattDatabase::Handle(const std::string& sKeyword, const std::string& sArguments,
                                  GattConnection_t& connection, bool bServicesKnown) {
    if (sKeyword == "SERVICES")
        return Services(sArguments, bServicesKnown);
    if (sKeyword == "CHARS")
        return Characteristics(sArguments);
    if (sKeyword == "DESCS")
        return Descriptors(sArguments);
    if (sKeyword == "READ")
        return Read(sArguments);
    // Both kinds of write take the same path, so the one without response also gets a return code
    // here.
    if (sKeyword == "WRITE_W_RESP" || sKeyword == "WRITE_WO_RESP")
        return Write(sArguments, connection);
    return Status(GattStatus_RequestNotSupported);
}

GattReply_t CGattDatabase::Services(const std::string& sArguments, bool bServicesKnown) const {
    GattReply_t reply;
    // A link that has not explored the station yet finds none of its services.
    if (!bServicesKnown)
        return reply;
    // Without an identifier that fits its pattern nothing is filtered, and the whole list of
    // services is returned.
    const auto shortUuid = Option(sArguments, Options().shortUuid);
    std::smatch longUuid;
    const bool bLong = std::regex_search(sArguments, longUuid, Options().longUuid);
    for (const Service_t& service : m_services) {
        if ((shortUuid && service.uuid != GattUuid_t::Short(*shortUuid)) ||
            (bLong && service.uuid != GattUuid_t::Long(longUuid[1].str())))
            continue;
        reply.lines.push_back(UuidText(service.uuid) + " HANDLE:" + Hex4(service.unHandle) + "-" +
                              Hex4(service.unEndHandle));
    }
    return reply;
}

GattReply_t CGattDatabase::Characteristics(const std::string& sArguments) const {
    const auto range = HandleRange(sArguments);
    if (!range)
        return Status(GattStatus_InvalidHandle);
    GattReply_t reply;
    for (const Entry_t& entry : m_entries) {
        // The value handle decides, not the declaration's handle one below it.
        if (!range->Holds(entry.unValueHandle))
            continue;
        const GattCharacteristic_t& characteristic = entry.characteristic;
        unsigned unProperties = 0;
        // The properties follow from which handlers are set: readable, writable and indicating
        // give 0x02, 0x0C and 0x20, together 0x2E, listed as "2E".
        if (characteristic.read)
            unProperties |= CharacteristicProperty_Read;
        if (characteristic.write)
            unProperties |=
                CharacteristicProperty_Write | CharacteristicProperty_WriteWithoutResponse;
        if (characteristic.bIndicates)
            unProperties |= CharacteristicProperty_Indicate;
        reply.lines.push_back(UuidText(characteristic.uuid) +
                              " HANDLE:" + Hex4(entry.unValueHandle) +
                              " PROPERTIES:" + Hex4(unProperties).substr(2));
    }
    return reply;
}

GattReply_t CGattDatabase::Descriptors(const std::string& sArguments) const {
    const auto range = HandleRange(sArguments);
    if (!range)
        return Status(GattStatus_InvalidHandle);
    GattReply_t reply;
    for (const Entry_t& entry : m_entries) {
        // The test for 0 keeps entries without a descriptor out of a range that begins at 0000.
        if (entry.unDescriptorHandle != 0 && range->Holds(entry.unDescriptorHandle))
            reply.lines.push_back(UuidText(GattUuid_t::Short(k_unConfigurationDescriptor)) +
                                  " HANDLE:" + Hex4(entry.unDescriptorHandle));
    }
    return reply;
}

// The pointer leads into m_entries, so it holds only until another characteristic is added.
const CGattDatabase::Entry_t* CGattDatabase::FindByHandle(uint16_t unHandle) const {
    for (const Entry_t& entry : m_entries)
        if (entry.unValueHandle == unHandle)
            return &entry;
    return nullptr;
}

CGattDatabase::Entry_t* CGattDatabase::FindByDescriptor(uint16_t unHandle) {
    // Without the test for 0, a write to handle 0000 would match an entry that has no descriptor.
    for (Entry_t& entry : m_entries)
        if (entry.unDescriptorHandle != 0 && entry.unDescriptorHandle == unHandle)
            return &entry;
    return nullptr;
}

GattReply_t CGattDatabase::Read(const std::string& sArguments) const {
    const auto handle = Option(sArguments, Options().handle);
    const Entry_t* pEntry = handle ? FindByHandle(*handle) : nullptr;
    if (!pEntry)
        return Status(GattStatus_InvalidHandle);
    if (!pEntry->characteristic.read)
        return Status(GattStatus_ReadNotPermitted);
    const auto value = pEntry->characteristic.read();
    // A handler that refuses for now gives the same result as a characteristic without one.
    if (!value)
        return Status(GattStatus_ReadNotPermitted);
    GattReply_t reply;
    reply.lines.push_back(BytesToHex(*value));
    return reply;
}

GattReply_t CGattDatabase::Write(const std::string& sArguments, GattConnection_t& connection) {
    const auto handle = Option(sArguments, Options().handle);
    std::smatch valueMatch;
    if (!handle || !std::regex_search(sArguments, valueMatch, Options().writtenValue))
        return Status(GattStatus_InvalidPdu);
    const auto value = HexToBytes(valueMatch[1].str());
    // The pattern lets an odd number of digits through; HexToBytes turns those down.
    if (!value || value->empty())
        return Status(GattStatus_InvalidPdu);
    // Descriptors come first, since FindByHandle knows value handles only and would call them
    // invalid.
    if (Entry_t* pConfigured = FindByDescriptor(*handle)) {
        if (value->size() != 2)
            return Status(GattStatus_InvalidAttributeLength);
        // The configuration's low byte comes first and is the part that is kept: 0100 stores 1,
        // 0200 stores 2 and 0000 switches off.
        connection.subscriptions[pConfigured->unValueHandle] = (*value)[0];
        return Status(GattStatus_Success);
    }
    const Entry_t* pEntry = FindByHandle(*handle);
    if (!pEntry)
        return Status(GattStatus_InvalidHandle);
    const GattCharacteristic_t& characteristic = pEntry->characteristic;
    if (!characteristic.write)
        return Status(GattStatus_WriteNotPermitted);
    // Asked after the test for a handler, so an unpaired write to a read-only characteristic
    // reports that writing is not permitted.
    if (characteristic.bNeedsPairing && !connection.bPaired)
        return Status(GattStatus_InsufficientAuthentication);
    GattReply_t reply;
    // The context refers to the reply's own list, so notifications a handler makes are returned
    // even when its result is a failure.
    CGattContext context(connection, reply.notifications);
    reply.nReturnCode = characteristic.write(*value, context);
    // Refused writes and descriptor writes never reach the observer.
    if (reply.nReturnCode == GattStatus_Success && m_writeObserver)
        m_writeObserver({characteristic.sName, BytesToHex(*value)});
    return reply;
}

} // namespace basestations
