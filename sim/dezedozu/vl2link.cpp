/*
 * Turns tagged text commands into requests to the station simulator, and its answers into tagged
 * reply lines. ServeCommands takes one command at a time through ParseCommand, Handle and
 * SendReply, so a command's reply is sent before the next command is read. Connect stores the
 * address, connection number and explored flag that Attribute passes along with later operations;
 * DISCONNECT, or a simulator lost during an attribute request, clears the address. Request opens
 * the simulator connection when it is needed and keeps it across commands. The mutex guards the
 * reply socket alone, not the connection state.
 */
#include "vl2link.h"

#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/vl2protocol.h"

#include "os/process.h"
#include "vrcore/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string_view>

namespace dezedozu {
namespace {

namespace link = pylonradio;
using namespace std::chrono_literals;

// Applies separately to connecting, to the hello and to the request itself, so one call of Request
// may block for about 30 s.
constexpr auto k_stationWait = 10s;
/// The simulator listens for at most this long per scan.
constexpr int k_nLongestScanWindowMs = 1000;
/// A scan hears each station this often, in windows of equal length.
constexpr int k_nScanRounds = 3;

struct StatusCode_t {
    const char* pchStatus;
    int nReturnCode;
};

/// How the simulator's answers reach the library, as the radio would report them.
constexpr std::array<StatusCode_t, 6> k_statusCodes{{
    {basestations::k_pchStatusOk, link::DezeDozuError_Success},
    {basestations::k_pchStatusNoDevice, link::DezeDozuError_DEVICE_NOT_FOUND},
    {basestations::k_pchStatusRefused, link::DezeDozuError_GATT_ERROR},
    {basestations::k_pchStatusInvalid, link::DezeDozuError_GATT_REQ_NOT_SUPPORTED},
    {basestations::k_pchStatusNonceRejected, link::DezeDozuError_AUTH_SMP_PAIR_AUTH_FAIL},
    {basestations::k_pchStatusPairingLockout, link::DezeDozuError_AUTH_SMP_REPEATED_ATTEMPT},
}};

// A missing status, or one without a row in the table, comes out as GATT_ERROR; a new simulator
// status needs a row there before the library can tell it apart.
int ReturnCodeOf(const Json::Value& answer) {
    const std::string sStatus = JsonAsString(JsonMember(answer, "status"));
    for (const auto& entry : k_statusCodes) {
        if (sStatus == entry.pchStatus)
            return entry.nReturnCode;
    }
    return link::DezeDozuError_GATT_ERROR;
}

std::string Tagged(uint16_t unTag, const std::string& sText) {
    // The extra byte is for the terminator: a longer line is cut to k_unMaxReplyBytes characters
    // instead of running past the array.
    std::array<char, link::k_unMaxReplyBytes + 1> line{};
    std::snprintf(line.data(), line.size(), link::k_pchCommandFormat, unsigned{unTag},
                  sText.c_str());
    return line.data();
}

std::string ReturnLine(int nCode) {
    std::array<char, 8> text{};
    // The mask keeps the code to two digits, so the text and its terminator take 7 of the 8 bytes:
    // code 0 gives "RET:00", code 26 gives "RET:1A".
    std::snprintf(text.data(), text.size(), "RET:%2.2X", static_cast<unsigned>(nCode) & 0xFF);
    return text.data();
}

/// The link adds the value's bytes as it received them, blank-separated; readers drop it.
std::string RawTail(const std::string& sDigits) {
    std::string sTail = " RAW:";
    // "0A1B" gives " RAW:0A 1B". Comparing unAt + 1 with the size leaves out an unpaired last
    // digit and, unlike size() - 1, cannot wrap on an empty text.
    for (size_t unAt = 0; unAt + 1 < sDigits.size(); unAt += 2)
        sTail += (unAt ? " " : "") + sDigits.substr(unAt, 2);
    return sTail;
}

// Returns the pattern's first group. An option that is absent gives nullopt, while -NAME "" gives
// an empty string, and Connect treats the two differently.
std::optional<std::string> Option(const std::string& sArguments, const std::regex& pattern) {
    std::smatch match;
    if (!std::regex_search(sArguments, match, pattern))
        return std::nullopt;
    return match[1].str();
}

const std::regex k_namePattern("-NAME \"([^\"]*)\"");
const std::regex k_addressPattern("-ADDR ([0-9A-F]{12})");
const std::regex k_timeoutPattern("-T ([0-9A-F]+)");
const std::regex k_explorePattern(" -SERVICE_EXPLORE( |$)");
// FirstGenerationUpdate reads the groups by number: 2 is the chip, 3 the nonce, 4 the path, which
// may hold blanks. A group added in front would shift them.
const std::regex k_fotaPattern("^(CMD=BASE_STATION_BS_(MCU|BLE)_FOTA) ([0-9A-F]{8}) (.+)$");

/// A command as the library sends it: "::FSX::", the tag's four upper-case hexadecimal digits, a
/// blank, the keyword (upper-case letters, digits, "_"), an optional blank, and its arguments on
/// the one line.
struct Command_t {
    // The two views point into the message given to ParseCommand, so a Command_t is good only as
    // long as that buffer lives.
    uint16_t unTag;
    std::string_view svKeyword;
    std::string_view svArguments;
};

/// Read by hand, not by a pattern: the image's packets arrive by the thousand, and a pattern
/// costs a packet some microseconds on the station's round trip.
std::optional<Command_t> ParseCommand(std::string_view svMessage) {
    constexpr std::string_view k_svPrefix = "::FSX::";
    constexpr size_t k_unTagDigits = 4;
    if (!svMessage.starts_with(k_svPrefix))
        return std::nullopt;
    svMessage.remove_prefix(k_svPrefix.size());
    const auto isTagDigit = [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    };
    const auto isKeyword = [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    };
    // Room for the tag, a blank and at least one keyword character; this test goes first because
    // the next two read those characters without checking the length.
    if (svMessage.size() < k_unTagDigits + 2 ||
        !std::all_of(svMessage.begin(), svMessage.begin() + k_unTagDigits, isTagDigit) ||
        svMessage[k_unTagDigits] != ' ')
        return std::nullopt;
    Command_t command{};
    // The result needs no check: the four characters are known to be hexadecimal digits, and four
    // of them fit 16 bits.
    std::from_chars(svMessage.data(), svMessage.data() + k_unTagDigits, command.unTag, 16);
    svMessage.remove_prefix(k_unTagDigits + 1);
    const size_t unKeyword =
        std::find_if_not(svMessage.begin(), svMessage.end(), isKeyword) - svMessage.begin();
    if (unKeyword == 0)
        return std::nullopt;
    // "::FSX::002A READ -H 0010" ends as tag 42, keyword "READ" and arguments "-H 0010". One blank
    // at most is dropped after the keyword; further ones stay in the arguments.
    command.svKeyword = svMessage.substr(0, unKeyword);
    svMessage.remove_prefix(unKeyword);
    if (svMessage.starts_with(' '))
        svMessage.remove_prefix(1);
    if (svMessage.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    command.svArguments = svMessage;
    return command;
}

} // namespace

// Replaces an earlier socket. A SendLine that has already copied the old pointer finishes on the
// old socket; later lines go to the new one. The lock is released before the notification so that
// the woken thread can take it at once.
void CVl2Link::SetReplySocket(std::shared_ptr<os::CPacketSocket> pSocket) {
    {
        std::lock_guard lock(m_mutex);
        m_pReplySocket = std::move(pSocket);
    }
    m_replySocketSet.notify_all();
}

void CVl2Link::ServeCommands(os::CPacketSocket& commands) {
    for (;;) {
        std::array<char, link::k_unMaxCommandChars + 64> buffer{};
        auto received = commands.Receive(std::as_writable_bytes(std::span(buffer)), os::k_forever);
        // Nothing received despite an endless wait means that the socket is done, which ends the
        // loop; a message that is merely malformed is skipped further down.
        if (!received)
            return;
        // A command without its prefix and tag is no command: the link program ignores it.
        const auto command = received->bTruncated
                                 ? std::nullopt
                                 : ParseCommand(std::string_view(buffer.data(), received->unSize));
        if (!command)
            continue;
        const uint16_t unTag = command->unTag;
        const std::string sKeyword(command->svKeyword);
        Reply_t reply = Handle(sKeyword + " " + std::string(command->svArguments));
        // The command has already run at this point: it has acted on the stations and the
        // connection state, and just its answer is withheld.
        if (m_settings.bHangReplies)
            continue;
        // A write without response has no reply of its own; what it caused is still told.
        if (sKeyword == "WRITE_WO_RESP") {
            for (const auto& sLine : reply.notifications)
                SendLine(Tagged(link::k_unNotificationTag, sLine));
            continue;
        }
        // The tail is built from the line before it is appended, so a line "0A1B" goes out as
        // "0A1B RAW:0A 1B".
        if (sKeyword == "READ")
            for (std::string& sLine : reply.lines)
                sLine += RawTail(sLine);
        SendReply(unTag, reply);
    }
}

CVl2Link::Reply_t CVl2Link::Handle(const std::string& sCommand) {
    const size_t unBlank = sCommand.find(' ');
    const std::string sKeyword = sCommand.substr(0, unBlank);
    // Without the test for npos, npos + 1 would wrap to 0 and the whole command would be repeated
    // as its own arguments.
    const std::string sArguments = unBlank == std::string::npos ? "" : sCommand.substr(unBlank + 1);
    if (sKeyword == "SCAN")
        return Scan(sArguments);
    // The default Reply_t carries code 0 and no lines; a station connected before stays connected.
    if (sKeyword == "RESET")
        return {};
    if (sKeyword == "CONNECT")
        return Connect(sArguments);
    if (sKeyword == "DISCONNECT") {
        Reply_t reply;
        // The code depends on whether a station was connected, so it has to be worked out before
        // the address is cleared.
        reply.nReturnCode = m_sConnected.empty() ? link::DezeDozuError_GATT_WRONG_STATE
                                                 : link::DezeDozuError_Success;
        m_sConnected.clear();
        return reply;
    }
    // Any other keyword is passed on unchecked, and the simulator decides whether it knows it.
    return Attribute(sKeyword, sArguments);
}

std::optional<Json::Value> CVl2Link::Request(const Json::Value& request) {
    // The hello has to be the first request on a new connection. If it fails, the connection is
    // dropped again, so that the next call starts over instead of using one that was never
    // introduced.
    if (!m_station || m_station->IsClosed()) {
        m_station = basestations::CStationLink::Connect(k_stationWait);
        if (!m_station)
            return std::nullopt;
        Json::Value hello;
        hello["op"] = "hello";
        hello["radio"] = "external";
        if (!m_station->Request(hello, k_stationWait)) {
            m_station.reset();
            return std::nullopt;
        }
    }
    auto answer = m_station->Request(request, k_stationWait);
    // The failed request is not repeated; dropping the connection makes the next call open a new
    // one.
    if (!answer)
        m_station.reset();
    return answer;
}

std::optional<Json::Value> CVl2Link::Adverts(const std::string& sFilter, int nWindowMs) {
    Json::Value request;
    request["op"] = "scan";
    request["filter"] = sFilter;
    request["window_ms"] = std::min(nWindowMs, k_nLongestScanWindowMs);
    auto answer = Request(request);
    // Failure gives nullopt, which callers can tell from a scan that worked and heard no station.
    if (!answer || ReturnCodeOf(*answer) != link::DezeDozuError_Success)
        return std::nullopt;
    return JsonMember(*answer, "adverts");
}

CVl2Link::Reply_t CVl2Link::Scan(const std::string& sArguments) {
    Reply_t reply;
    const std::string sFilter = Option(sArguments, k_namePattern).value_or("");
    // The option counts units of 1280 ms in hexadecimal. "-T 2" asks for 2560 ms, is capped at
    // 1000 and split into three rounds of 333 ms; without the option the windows are 0 ms long.
    const auto unUnits =
        std::strtoul(Option(sArguments, k_timeoutPattern).value_or("0").c_str(), nullptr, 16);
    const int nWindowMs =
        std::min(static_cast<int>(unUnits * 1280), k_nLongestScanWindowMs) / k_nScanRounds;
    std::vector<Json::Value> heard;
    for (int nRound = 0; nRound < k_nScanRounds; ++nRound) {
        const auto adverts = Adverts(sFilter, nWindowMs);
        // One failed round discards what the earlier ones heard: the reply then holds the error
        // code and no lines.
        if (!adverts) {
            reply.nReturnCode = link::DezeDozuError_GATT_ERROR;
            return reply;
        }
        // Repeats are kept on purpose of the rounds: a station heard in all three gets three
        // lines, in the order heard.
        for (const Json::Value& advert : JsonAsArray(*adverts))
            heard.push_back(advert);
    }
    for (const Json::Value& advert : heard) {
        std::array<char, 512> line{};
        std::snprintf(line.data(), line.size(), "ADDR:%s NAME:\"%s\" RSSI:%d MFG:\"%s\"",
                      JsonAsString(JsonMember(advert, "address")).c_str(),
                      JsonAsString(JsonMember(advert, "name")).c_str(),
                      JsonAsInt32(JsonMember(advert, "rssi")),
                      JsonAsString(JsonMember(advert, "manufacturer")).c_str());
        reply.lines.push_back(line.data());
    }
    return reply;
}

CVl2Link::Reply_t CVl2Link::Connect(const std::string& sArguments) {
    Reply_t reply;
    const auto name = Option(sArguments, k_namePattern);
    const auto address = Option(sArguments, k_addressPattern);
    // The simulator filters by name alone, so a connect by address asks for all stations and
    // compares the addresses below.
    const auto adverts = Adverts(name.value_or(""), 100);
    // Stands until a station matches, so a failed scan, a command with neither name nor address
    // and an absent station all report a timeout. None of them touches an earlier connection's
    // state.
    reply.nReturnCode = link::DezeDozuError_CONNECT_TIMEOUT;
    if (!adverts || (!name && !address))
        return reply;
    for (const Json::Value& advert : JsonAsArray(*adverts)) {
        const std::string sAddress = JsonAsString(JsonMember(advert, "address"));
        const std::string sName = JsonAsString(JsonMember(advert, "name"));
        // Either match is enough when both options are given, and the first fitting advert wins.
        if ((name && sName == *name) || (address && sAddress == *address)) {
            m_sConnected = sAddress;
            // The process id fills the upper 32 bits and the counter, raised first, the lower:
            // process 1234 gives 0x000004D200000001 for its first connection. The id is widened
            // before the shift, since a 32-bit value cannot be shifted by 32.
            m_ulConnection = (uint64_t{os::GetCurrentProcessId()} << 32) | ++m_unConnections;
            m_bExplored = std::regex_search(sArguments, k_explorePattern);
            reply.nReturnCode = link::DezeDozuError_Success;
            break;
        }
    }
    return reply;
}

CVl2Link::Reply_t CVl2Link::Attribute(const std::string& sKeyword, const std::string& sArguments) {
    Reply_t reply;
    // Answered here without asking the simulator, which would need an address to act on.
    if (m_sConnected.empty()) {
        reply.nReturnCode = link::DezeDozuError_GATT_WRONG_STATE;
        return reply;
    }
    Json::Value request;
    request["op"] = "gatt";
    request["address"] = m_sConnected;
    request["command"] = sKeyword;
    request["arguments"] = sArguments;
    request["connection"] = Json::UInt64(m_ulConnection);
    request["explored"] = m_bExplored;
    const auto answer = Request(request);
    if (!answer) {
        // The station went away mid-request: the radio's link to it is gone.
        m_sConnected.clear();
        reply.nReturnCode = link::DezeDozuError_GATT_ERROR;
        return reply;
    }
    // A return code in the answer takes precedence over its status, which is translated through
    // the table only when "ret" is absent.
    reply.nReturnCode = JsonHasMember(*answer, "ret") ? JsonAsInt32(JsonMember(*answer, "ret"))
                                                      : ReturnCodeOf(*answer);
    for (const Json::Value& line : JsonAsArray(JsonMember(*answer, "lines")))
        reply.lines.push_back(JsonAsString(line));
    for (const Json::Value& line : JsonAsArray(JsonMember(*answer, "notifications")))
        reply.notifications.push_back(JsonAsString(line));
    return reply;
}

void CVl2Link::SendReply(uint16_t unTag, const Reply_t& reply) {
    if (m_settings.bStrayLines) {
        // Flipping the top bit yields a tag that always differs from the command's: 0x0001 becomes
        // 0x8001.
        SendLine(Tagged(static_cast<uint16_t>(unTag ^ 0x8000), "STRAY"));
        SendLine(Tagged(link::k_unNotificationTag, "HANDLE:FFFF 00"));
    }
    for (const auto& sLine : reply.lines)
        SendLine(Tagged(unTag, sLine));
    if (!m_settings.bDropReturnLines)
        SendLine(Tagged(unTag, ReturnLine(reply.nReturnCode)));
    // After the RET line, or a library still waiting for it would drop the notification.
    for (const auto& sLine : reply.notifications)
        SendLine(Tagged(link::k_unNotificationTag, sLine));
}

bool CVl2Link::SendLine(const std::string& sLine) {
    std::shared_ptr<os::CPacketSocket> pSocket;
    {
        // A library connects both of its pipes before its first command, and the two are
        // accepted apart: a reply waits for the other pipe, as the link's own would, rather than
        // being lost.
        std::unique_lock lock(m_mutex);
        // Returns at once when a socket is already set. After 5 s without one the pointer stays
        // null and the line is given up with false.
        m_replySocketSet.wait_for(lock, 5s, [this] { return m_pReplySocket != nullptr; });
        // The copy lets Send run without the lock and keeps the socket alive should SetReplySocket
        // replace it meanwhile.
        pSocket = m_pReplySocket;
    }
    return pSocket && pSocket->Send(std::as_bytes(std::span(sLine.data(), sLine.size())), 5s);
}

bool CVl2Link::FirstGenerationUpdate(const std::string& sRequest) {
    std::smatch match;
    // "CMD=BASE_STATION_BS_BLE_FOTA 0000001F /tmp/a b.bin" becomes component "radio", nonce 31 and
    // path "/tmp/a b.bin". The whole request has to match, so lower-case nonce digits are refused.
    if (!std::regex_match(sRequest, match, k_fotaPattern))
        return false;
    Json::Value request;
    request["op"] = "fota";
    request["component"] = match[2].str() == "MCU" ? "mcu" : "radio";
    request["nonce"] = static_cast<Json::UInt>(std::strtoul(match[3].str().c_str(), nullptr, 16));
    request["path"] = match[4].str();
    const auto answer = Request(request);
    return answer && ReturnCodeOf(*answer) == link::DezeDozuError_Success;
}

} // namespace dezedozu
