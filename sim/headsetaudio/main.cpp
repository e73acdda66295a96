// The headset audio service's stand-in. It listens on the packet socket "HTCAudioControl" of the
// run folder, takes one request per connection and answers it with one message, as the service
// does. It keeps the session and the playback gain, and prints one line per connection on standard
// output: "<connection number> <request>". One switch picks its behaviour:
//   --hang     accepts and reads, and never answers;
//   --refuse   closes each connection without an answer;
//   --garbage  answers with text that has no "Result";
//   --result N answers every request with that "Result".
// Requests: "CMD=Initize;" begins a session, "CMD=Destroy;" ends it, and the gain commands
// ("CMD=GetPlaybackVolumeGainStatus;", "CMD=SetPlaybackVolumeGainStatus;Status=Enable;" or
// "...=Disable;") need one. Failures answer a non-zero "Result": 1 unknown command, 2 bad status,
// 3 no session.
#include "os/packetsocket.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class EBehaviour { Serve, Hang, Refuse, Garbage, FixedResult };

enum EServiceResult {
    Result_Ok = 0,
    Result_UnknownCommand = 1,
    Result_BadStatus = 2,
    Result_NoSession = 3
};

struct Service_t {
    bool bSession = false;
    bool bGainEnabled = false;
};

std::map<std::string, std::string, std::less<>> ParseFields(std::string_view sText) {
    std::map<std::string, std::string, std::less<>> fields;
    while (!sText.empty()) {
        const size_t unEnd = std::min(sText.find(';'), sText.size());
        const std::string_view sField = sText.substr(0, unEnd);
        sText.remove_prefix(std::min(unEnd + 1, sText.size()));
        if (const size_t unEquals = sField.find('='); unEquals != std::string_view::npos)
            fields.emplace(sField.substr(0, unEquals), sField.substr(unEquals + 1));
    }
    return fields;
}

std::string Answer(Service_t& service, std::string_view sRequest) {
    const auto fields = ParseFields(sRequest);
    const auto command = fields.find("CMD");
    const std::string sCommand = command == fields.end() ? std::string() : command->second;
    const auto result = [](int nResult, std::string sMore = {}) {
        return "Result=" + std::to_string(nResult) + ";" + sMore;
    };
    if (sCommand == "Initize") {
        service.bSession = true;
        return result(Result_Ok);
    }
    if (sCommand == "Destroy") {
        const bool bHadSession = std::exchange(service.bSession, false);
        return result(bHadSession ? Result_Ok : Result_NoSession);
    }
    if (sCommand != "GetPlaybackVolumeGainStatus" && sCommand != "SetPlaybackVolumeGainStatus")
        return result(Result_UnknownCommand);
    if (!service.bSession)
        return result(Result_NoSession);
    if (sCommand == "GetPlaybackVolumeGainStatus")
        return result(Result_Ok, service.bGainEnabled ? "Status=Enable;" : "Status=Disable;");

    const auto status = fields.find("Status");
    if (status == fields.end() || (status->second != "Enable" && status->second != "Disable"))
        return result(Result_BadStatus);
    service.bGainEnabled = status->second == "Enable";
    return result(Result_Ok);
}

} // namespace

int main(int nArgs, char** ppArgs) {
    EBehaviour eBehaviour = EBehaviour::Serve;
    int nFixedResult = 0;
    for (int i = 1; i < nArgs; ++i) {
        const std::string_view sArg = ppArgs[i];
        if (sArg == "--hang")
            eBehaviour = EBehaviour::Hang;
        else if (sArg == "--refuse")
            eBehaviour = EBehaviour::Refuse;
        else if (sArg == "--garbage")
            eBehaviour = EBehaviour::Garbage;
        else if (sArg == "--result" && i + 1 < nArgs) {
            eBehaviour = EBehaviour::FixedResult;
            nFixedResult = std::stoi(ppArgs[++i]);
        } else {
            fprintf(stderr, "headsetaudio: unknown switch %s\n", ppArgs[i]);
            return 2;
        }
    }

    auto listener = os::CPacketListener::Listen("HTCAudioControl");
    if (!listener) {
        fprintf(stderr, "headsetaudio: cannot listen: %s\n", listener.Error().Text().c_str());
        return 1;
    }
    printf("listening\n");
    fflush(stdout);

    Service_t service;
    std::vector<os::CPacketSocket> hung; // Kept open, never answered.
    for (unsigned unConnection = 1;; ++unConnection) {
        auto connection = listener->Accept(os::CDeadline(os::k_forever));
        if (!connection)
            continue;
        if (eBehaviour == EBehaviour::Refuse) {
            printf("%u refused\n", unConnection);
            fflush(stdout);
            continue;
        }
        std::array<char, 4096> request;
        const auto received = connection->Receive(std::as_writable_bytes(std::span(request)),
                                                  os::CDeadline(std::chrono::seconds(5)));
        if (!received)
            continue;
        const std::string_view sRequest(request.data(), received->unSize);
        printf("%u %.*s\n", unConnection, static_cast<int>(sRequest.size()), sRequest.data());
        fflush(stdout);

        std::string sAnswer;
        switch (eBehaviour) {
        case EBehaviour::Hang:
            hung.push_back(*std::move(connection));
            continue;
        case EBehaviour::Garbage:
            sAnswer = "\x01garbage=;;==;Status";
            break;
        case EBehaviour::FixedResult:
            sAnswer = "Result=" + std::to_string(nFixedResult) + ";Status=Enable;";
            break;
        default:
            sAnswer = Answer(service, sRequest);
        }
        static_cast<void>(connection->Send(std::as_bytes(std::span(sAnswer)),
                                           os::CDeadline(std::chrono::seconds(5))));
    }
}
