// A UDP relay between the standalone headset and the driver that loses, repeats, reorders and
// delays datagrams, each direction on its own, and counts what it did.
//
//   lossyproxy --driver ADDRESS:PORT [--listen PORT] [--mode open|mid0|aes0] [--seed N]
//
// It prints "ready PORT" (the port for the headset) and then runs one command per line:
//   set up|down loss|burst|duplicate|reorder|delay VALUE
//   drop up|down CLASS TYPE [sequence N] [packet N] [count N] [untilasked]
//                   (OPEN and MID0 only; untilasked: until the headset asks for that sequence)
//   counters        (one JSON line; with the delays that the forwarded datagrams were held for)
//   requests        the retransmit requests forwarded and what came back (one JSON line)
//   sent FRAME      the ids of the frame's packets that came from the driver unasked (one JSON
//                   line; OPEN and MID0 only, of its newest frames only)

#include "lossyproxy/clossyrelay.h"

#include "vrcore/json.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

template <typename T>
bool Parse(std::string_view svText, T& value) {
    const auto result = std::from_chars(svText.data(), svText.data() + svText.size(), value);
    return result.ec == std::errc() && result.ptr == svText.data() + svText.size();
}

int Usage(const char* pchWhy) {
    std::fprintf(stderr, "lossyproxy: %s\n", pchWhy);
    return 2;
}

Json::Value CountersJson(const ImpairmentCounters_t& counters) {
    Json::Value json;
    json["received"] = Json::Int64(counters.nReceived);
    json["forwarded"] = Json::Int64(counters.nForwarded);
    json["lost"] = Json::Int64(counters.nLost);
    json["duplicated"] = Json::Int64(counters.nDuplicated);
    json["reordered"] = Json::Int64(counters.nReordered);
    json["dropped"] = Json::Int64(counters.nDroppedByRule);
    // What the forwarded datagrams were held for, in microseconds.
    const int64_t nForwarded = std::max<int64_t>(counters.nForwarded, 1);
    json["meandelayus"] = Json::Int64(counters.nDelaySumTicks / nForwarded / 1000);
    json["mindelayus"] = Json::Int64(counters.nMinDelayTicks / 1000);
    json["maxdelayus"] = Json::Int64(counters.nMaxDelayTicks / 1000);
    return json;
}

class CCommands {
public:
    explicit CCommands(CLossyRelay& relay) : m_relay(relay) {}

    std::string Run(const std::string& sLine) {
        std::istringstream stream(sLine);
        std::vector<std::string> words;
        for (std::string sWord; stream >> sWord;)
            words.push_back(sWord);
        if (words.empty())
            return "error empty";
        if (words[0] == "counters") {
            Json::Value json;
            json["up"] = CountersJson(m_relay.Impairment(CLossyRelay::Direction_Up).Counters());
            json["down"] = CountersJson(m_relay.Impairment(CLossyRelay::Direction_Down).Counters());
            return "ok " + Json_ToCompactString(json);
        }
        if (words[0] == "requests")
            return "ok " + Json_ToCompactString(RequestsJson());
        if (words[0] == "sent") {
            uint16_t usFrame = 0;
            if (words.size() != 2 || !Parse(words[1], usFrame))
                return "error sent FRAME";
            Json::Value ids(Json::arrayValue);
            for (const uint16_t usId : m_relay.Retransmits().SentPackets(usFrame))
                ids.append(usId);
            return "ok " + Json_ToCompactString(ids);
        }
        if (words.size() < 2 || (words[1] != "up" && words[1] != "down"))
            return "error unknown command";
        const auto eDirection =
            words[1] == "up" ? CLossyRelay::Direction_Up : CLossyRelay::Direction_Down;
        if (words[0] == "set" && words.size() == 4)
            return Set(eDirection, words[2], words[3]);
        if (words[0] == "drop" && words.size() >= 4)
            return Drop(eDirection, words);
        return "error unknown command";
    }

private:
    std::string Set(CLossyRelay::EDirection eDirection, const std::string& sKey,
                    const std::string& sValue) {
        CImpairment::Settings_t& settings = m_settings[eDirection];
        const bool bParsed = sKey == "loss"        ? Parse(sValue, settings.flLossPercent)
                             : sKey == "duplicate" ? Parse(sValue, settings.flDuplicatePercent)
                             : sKey == "burst"     ? Parse(sValue, settings.nBurst)
                             : sKey == "reorder"   ? Parse(sValue, settings.nReorderWindow)
                             : sKey == "delay"     ? Parse(sValue, settings.nDelayMilliseconds)
                                                   : false;
        if (!bParsed)
            return "error set up|down loss|burst|duplicate|reorder|delay VALUE";
        m_relay.Impairment(eDirection).SetSettings(settings);
        return "ok";
    }

    std::string Drop(CLossyRelay::EDirection eDirection, const std::vector<std::string>& words) {
        RecordDropRule_t rule;
        int nClass = 0, nType = 0;
        if (!Parse(words[2], nClass) || !Parse(words[3], nType))
            return "error drop up|down CLASS TYPE [sequence N] [packet N] [count N] [untilasked]";
        rule.unClass = static_cast<uint8_t>(nClass);
        rule.unType = static_cast<uint8_t>(nType);
        for (size_t unWord = 4; unWord < words.size();) {
            if (words[unWord] == "untilasked") {
                rule.bUntilAsked = true;
                ++unWord;
                continue;
            }
            uint16_t usValue = 0;
            if (unWord + 1 >= words.size() || !Parse(words[unWord + 1], usValue))
                return "error drop number";
            if (words[unWord] == "sequence")
                rule.usSequence = usValue;
            else if (words[unWord] == "packet")
                rule.usPacketId = usValue;
            else if (words[unWord] == "count")
                rule.nCount = usValue;
            else
                return "error drop field " + words[unWord];
            unWord += 2;
        }
        if (rule.bUntilAsked && !rule.usSequence)
            return "error drop untilasked needs a sequence";
        m_relay.Impairment(eDirection).AddDropRule(rule);
        return "ok";
    }

    /// Per request: the frame, the ids, and per id the records sent back and the microseconds
    /// from the request to the first of them (-1 for none).
    Json::Value RequestsJson() const {
        Json::Value json(Json::arrayValue);
        for (const CRetransmitWatch::Request_t& request : m_relay.Retransmits().Requests()) {
            Json::Value entry;
            entry["frame"] = request.usFrame;
            for (size_t unIndex = 0; unIndex < request.ids.size(); ++unIndex) {
                entry["ids"].append(request.ids[unIndex]);
                entry["resends"].append(request.resendCounts[unIndex]);
                const int64_t nTicks = request.firstResendTicks[unIndex];
                entry["firstus"].append(Json::Int64(nTicks < 0 ? -1 : nTicks / 1000));
            }
            json.append(entry);
        }
        return json;
    }

    CLossyRelay& m_relay;
    CImpairment::Settings_t m_settings[2];
};

} // namespace

int main(int argc, char** argv) {
    std::optional<os::UdpAddress_t> driver;
    uint16_t usListen = 0;
    uint32_t unSeed = 1;
    ETRLTransportMode eMode = TRLTransportMode_Open;
    for (int nArg = 1; nArg + 1 < argc; nArg += 2) {
        const std::string sArg = argv[nArg];
        const std::string sValue = argv[nArg + 1];
        if (sArg == "--driver") {
            const size_t unColon = sValue.rfind(':');
            uint16_t usPort = 0;
            if (unColon != std::string::npos && Parse(sValue.substr(unColon + 1), usPort))
                driver = os::UdpAddress_t::Parse(sValue.substr(0, unColon), usPort);
        } else if (sArg == "--listen" ? !Parse(sValue, usListen) : false) {
            return Usage("--listen takes a port");
        } else if (sArg == "--seed" ? !Parse(sValue, unSeed) : false) {
            return Usage("--seed takes a number");
        } else if (sArg == "--mode") {
            eMode = EncModeFromString(sValue);
            if (eMode == TRLTransportMode_Unknown)
                return Usage("--mode is open, mid0 or aes0");
        } else if (sArg != "--listen" && sArg != "--seed") {
            return Usage(("unknown option " + sArg).c_str());
        }
    }
    if (!driver)
        return Usage("--driver ADDRESS:PORT is needed");
    CLossyRelay relay(eMode, unSeed);
    if (!relay.Start(usListen, *driver))
        return Usage("the relay's sockets did not open");
    std::printf("ready %u\n", static_cast<unsigned>(relay.FrontPort()));
    std::fflush(stdout);
    CCommands commands(relay);
    for (std::string sLine; std::getline(std::cin, sLine);) {
        if (sLine == "quit")
            break;
        std::printf("%s\n", commands.Run(sLine).c_str());
        std::fflush(stdout);
    }
    relay.Stop();
    return 0;
}
