/*
 * Exercises mailboxes from registration to delivery, mostly within one process and once with a
 * child process over a pipe. Client mailboxes reach m_registry through the interface context; it
 * checks names, queues messages and publishes a generation counter per mailbox as a property.
 * Owners fetch messages themselves or let PumpMessages pass them to handlers by type. Several
 * tests depend on the exact order of registering, sending and pumping, since mail may arrive
 * before its mailbox exists and the counts of earlier steps show in later results.
 */
#include "generated_proto/vr_mailbox_messages.pb.h"
#include "support/logcapture.h"
#include "support/mailboxhere.h"
#include "support/paths/pathsystem.h"
#include "support/waitfor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/mailboxconnection.h"
#include "vrcommon/mailbox/mailboxgeneration.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <semaphore>
#include <thread>

using namespace vr;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr uint32_t k_unTimeoutMs = 30'000;

class Mailboxes : public support::PathSystem {
protected:
    // Members are initialised before this body runs, so m_registry is ready to be served.
    Mailboxes() { support::ServeMailboxHere(m_registry); }
    // Runs before m_registry is destroyed, so the context is cleared while the registry still
    // exists.
    ~Mailboxes() override { ClearInterfaceContext(); }

    // Sends without a sender's mailbox, so a test needn't register one first.
    EVRMailboxError Send(const char* pchTo, const std::string& sText) {
        return m_registry.SendMailboxMessage(k_ulInvalidMailbox, pchTo, sText.c_str());
    }

    static std::vector<std::string> Drain(CVRMailboxBase& mailbox) {
        std::vector<std::string> messages;
        // Empties the queue, stopping at the first error. Object members come out sorted by name,
        // which is why the expected texts list theirs alphabetically.
        for (Json::Value message; mailbox.GetNextMessage(message) == VRMailboxError_None;)
            messages.push_back(Json_ToCompactString(message));
        return messages;
    }

    // Empty when no counter is published under that name.
    std::optional<int32_t> GenerationOf(const std::string& sName) {
        return m_paths.TryGet<int32_t>(k_ulRootPathContainer, GetMailboxGenerationPath(sName));
    }

    CVRMailboxServer m_registry{m_pathManager};
};

TEST_F(Mailboxes, OnlyTheMatchingReplyCountsAndALateOneSpoilsNothing) {
    CVRMailbox service;
    service.Register("service/main");
    CVRReplyMailbox asker;
    // A reply mailbox takes a plain name, without a slash.
    EXPECT_EQ(asker.Register("asker/main"), VRMailboxError_InvalidName);
    ASSERT_EQ(asker.Register("asker"), VRMailboxError_None);

    // The service answers with the type, and for the message id, that the request names.
    service.RegisterHandler("ask", [&](Json::Value request) {
        Json::Value reply;
        reply["type"] = request["answer"];
        // SendReply takes the id to answer from the request, so a skew of 1 produces a reply to a
        // question nobody asked.
        request["message_id"] = request["message_id"].asUInt() + request["skew"].asUInt();
        service.SendReply(request, reply);
    });
    const auto Ask = [&](const char* pchAnswer, uint32_t unSkew) {
        Json::Value request, reply;
        request["type"] = "ask";
        request["answer"] = pchAnswer;
        request["skew"] = unSkew;
        const auto eError = asker.SendAndWaitForReply("service", request, "ask_response", reply);
        // A reply is filled in exactly when the call succeeds.
        EXPECT_EQ(reply.isNull(), eError != VRMailboxError_None);
        return eError;
    };

    // Nobody pumps the service yet, so the request stays in its queue and the asker gives up.
    EXPECT_EQ(Ask("ask_response", 0), VRMailboxError_Timeout);
    // Now the old request is answered, too late. That reply is waiting for the asker when it asks
    // again and must not be taken for the new answer.
    service.PumpMessages();

    // Declared last, so it is stopped and joined before the mailboxes and handlers it uses are
    // destroyed.
    const std::jthread pump([&](std::stop_token stop) {
        for (; !stop.stop_requested(); os::SleepFor(1ms))
            service.PumpMessages();
    });
    EXPECT_EQ(Ask("ask_response", 0), VRMailboxError_None);
    // The type of a reply is compared with regard to case, unlike mailbox names.
    EXPECT_EQ(Ask("Ask_Response", 0), VRMailboxError_ReplyRejected);
    EXPECT_EQ(Ask("ask_response", 1), VRMailboxError_ReplyRejected);
}

TEST_F(Mailboxes, NamesAreCheckedAndMadeUnique) {
    const std::string sGroup(64, 'g');
    // A name without a slash gets a number as its second part. The number comes from a count that
    // other registrations advance too, the refused duplicate included: the second "mixer" is the
    // fourth attempt and becomes "mixer/4". A first part of 64 characters is accepted and 65 are
    // not; behind one of 64, a second part may have 20 but not 21.
    const struct {
        std::string sName;
        EVRMailboxError eError;
        std::string sUnique;
    } cases[] = {
        {"Mixer", VRMailboxError_None, "mixer/1"},
        {"Web/Main", VRMailboxError_None, "web/main"},
        {"web/main", VRMailboxError_DuplicateName},
        {"mixer", VRMailboxError_None, "mixer/4"},
        {"", VRMailboxError_InvalidArgument},
        {"a/b/c", VRMailboxError_InvalidName},
        {sGroup + "g", VRMailboxError_InvalidName},
        {sGroup + "/" + std::string(21, 'm'), VRMailboxError_InvalidName},
        {sGroup + "/" + std::string(20, 'm'), VRMailboxError_None,
         sGroup + "/" + std::string(20, 'm')},
    };
    // Holds on to every mailbox, so that names registered earlier are still taken when the
    // duplicate comes.
    std::list<CVRMailboxBase> mailboxes;
    for (const auto& [sName, eError, sUnique] : cases) {
        EXPECT_EQ(mailboxes.emplace_back().Register(sName), eError) << sName;
        EXPECT_EQ(mailboxes.back().GetName(), sUnique);
    }

    MailboxHandle_t ulHandle;
    char rchName[4];
    // "x/y" needs 4 bytes with its terminator. The failed attempt must not keep the name, or the
    // next call would find a duplicate.
    EXPECT_EQ(m_registry.RegisterMailbox("x/y", &ulHandle, rchName, 3),
              VRMailboxError_BufferTooSmall);
    EXPECT_EQ(m_registry.RegisterMailbox("x/y", &ulHandle, rchName, 4), VRMailboxError_None);
}

TEST_F(Mailboxes, EachMemberOfAGroupHasItsOwnQueueAndGeneration) {
    // The group has no member yet, so this message reaches neither of the mailboxes registered
    // below.
    Send("group", "[0]");
    CVRMailboxBase first, second;
    first.Register("group");
    second.Register("group");
    // Names are matched without regard to case. A bare group name reaches all its members, a full
    // name just the one.
    Send("GROUP", "[1]");
    Send("group/2", "[2]");
    // A sender handle must be the invalid one or belong to a registered mailbox.
    EXPECT_EQ(m_registry.SendMailboxMessage(99, "group", "[3]"), VRMailboxError_InvalidHandle);

    EXPECT_THAT(Drain(first), ElementsAre("[1]"));
    EXPECT_THAT(Drain(second), ElementsAre("[1]", "[2]"));
    // Registration sets the counter to 1 and each message adds 1: here "[1]" makes it 2, and "[4]"
    // below makes it 3.
    EXPECT_EQ(GenerationOf("group/1"), 2);
    second.Unregister();
    // Unregistering removes the counter altogether.
    EXPECT_EQ(GenerationOf("group/2"), std::nullopt);
    Send("group", "[4]");
    EXPECT_EQ(GenerationOf("group/1"), 3);
}

TEST_F(Mailboxes, CountersThatAnotherWriterKeptOutAreWrittenOnceItLetsGo) {
    CVRMailboxBase staying, leaving;
    ASSERT_EQ(leaving.Register("late/leaving"), VRMailboxError_None);

    // Held as by a writer of another process that stopped in the middle of its write.
    std::binary_semaphore held{0}, letGo{0};
    // The lock is taken and released on one thread of its own, while the test's thread plays the
    // side that is kept out.
    const std::jthread writer([&] {
        const auto pWriters =
            OpenNamespacedMutex(CPropertyManager::SharedContainerName(k_ulRootPathContainer));
        const bool bHeld = pWriters && pWriters->Wait(0);
        // Signalled even if the lock wasn't obtained, so the test can't hang waiting for it.
        held.release();
        letGo.acquire();
        if (bHeld)
            pWriters->Release();
    });
    held.acquire();
    // Registering and sending succeed although the counters can't be written; only publishing them
    // is put off.
    ASSERT_EQ(staying.Register("late/staying"), VRMailboxError_None);
    EXPECT_EQ(Send("late/staying", "[1]"), VRMailboxError_None);
    leaving.Unregister();
    m_registry.PublishGenerations();
    // Neither change has got through: the new mailbox has no counter, and the one that left still
    // shows its 1.
    EXPECT_EQ(GenerationOf("late/staying"), std::nullopt);
    EXPECT_EQ(GenerationOf("late/leaving"), 1);

    letGo.release();
    // Release happens on the other thread, so publishing is repeated until it gets through. The
    // counter then appears as 2 at once, for the registration and the message.
    EXPECT_TRUE(support::WaitFor([&] {
        m_registry.PublishGenerations();
        return GenerationOf("late/staying") == 2;
    }));
    EXPECT_EQ(GenerationOf("late/leaving"), std::nullopt);
    EXPECT_THAT(Drain(staying), ElementsAre("[1]"));
}

TEST_F(Mailboxes, WatchersListenersAndEventsAreTold) {
    CVRMailboxBase web, late;
    web.Register("web/main");
    // "X" doesn't exist yet, so the request waits and is answered with the full name, "x/2", once
    // it registers.
    m_registry.RequestRegistrationNotification("X", "web/main", 7);
    late.Register("x");
    // Here a mailbox of that group exists already, so the answer comes without a new registration
    // and carries the name as asked for, in lower case. Registering again adds no third message.
    m_registry.RequestRegistrationNotification("X", "web/main", 8);
    late.Register("x");
    EXPECT_THAT(Drain(web),
                ElementsAre(R"({"mailbox_name":"x/2","message_id":7,"type":"mailbox_registered"})",
                            R"({"mailbox_name":"x","message_id":8,"type":"mailbox_registered"})"));

    os::CEvent* pEvent = m_registry.CreateMessageEvent("no/body");
    m_registry.AddUnhandledMessageListener("web/main");
    for (const auto& [pchText, pchType] :
         {std::pair(R"({"type":"Ping"})", "Ping"), {R"({"type":5})", "UNKNOWN"}, {"{{", ""}}) {
        // A wait of zero just polls. Being false again on later rounds shows that a successful
        // wait resets the event.
        EXPECT_FALSE(pEvent->Wait(0s));
        Send("No/Body", pchText);
        EXPECT_TRUE(pEvent->Wait(0s));
        // Nobody owns "no/body", so the listener is told the name and the type. A type that isn't
        // a string is reported as UNKNOWN, and text that can't be parsed as an empty type.
        EXPECT_THAT(Drain(web),
                    ElementsAre(std::string(R"({"mailbox_name":"no/body","message_type":")") +
                                pchType + R"(","type":"mailbox_unhandled_message"})"));
    }
    EXPECT_TRUE(m_registry.RemoveMessageEvent(pEvent));
    EXPECT_FALSE(m_registry.RemoveMessageEvent(pEvent));

    // Mail that goes unhandled while the listener is unregistered isn't kept for its return.
    web.Unregister();
    Send("no/body", "{}");
    web.Register("web/main");
    EXPECT_THAT(Drain(web), IsEmpty());
}

TEST_F(Mailboxes, ThePumpDispatchesByTypeAndSurvivesAnyMessage) {
    CVRMailbox mailbox;
    mailbox.Register("own/er");
    std::vector<size_t> sizes;
    mailbox.RegisterHandler("Show", [&](const Json::Value& message) {
        sizes.push_back(JsonGetString(message, "text").size());
    });
    mailbox.RegisterHandler("quit", [&](const Json::Value&) { mailbox.Unregister(); });
    // The order matters: the text that isn't JSON ends the first pump, and "quit" ends the second
    // with one message still behind it.
    for (const std::string& sText : {R"({"type":"SHOW","text":")" + std::string(5000, 'x') + "\"}",
                                     {"[1]"},
                                     {R"({"type":{}})"},
                                     {"not json"},
                                     {R"({"type":"show"})"},
                                     {R"({"type":"quit"})"},
                                     {R"({"type":"show"})"}}) {
        Send("own/er", sText);
    }

    const support::CLogCapture log;
    mailbox.PumpMessages();
    // The first "show" matched despite its case. The next one is still queued, as the pump stopped
    // at the parse error before it.
    EXPECT_THAT(sizes, ElementsAre(5000));
    EXPECT_TRUE(log.Contains("Mailbox own/er received message , which it didn't have a handler"));
    EXPECT_TRUE(log.Contains("Parse failed for JSON message in mailbox own/er"));
    mailbox.PumpMessages();
    // The second pump hands on a message without text, hence the 0. Then "quit" unregisters the
    // mailbox from inside its own handler, and the last "show" isn't dispatched.
    EXPECT_THAT(sizes, ElementsAre(5000, 0));
    EXPECT_EQ(mailbox.SendMessage("a/b", "{}"), VRMailboxError_InvalidHandle);

    ClearInterfaceContext();
    // With the context cleared there is no registry to be found, which is an error of its own.
    EXPECT_EQ(mailbox.Register("own/er"), VRMailboxError_NoInterface);
}

TEST_F(Mailboxes, RequestsAreAnsweredOrForwarded) {
    CVRMailbox mailbox, asker;
    mailbox.Register("own/er");
    asker.Register("ask/er");
    mailbox.RegisterForward("Pass", "ask/er");
    // Answered by the mailbox itself, without a registered handler. The answer lists the forwarded
    // type as "pass", in lower case.
    Send("own", R"({"type":"request_handlers","returnAddress":"ask/er","message_id":7})");
    // A return address that isn't a string gets no answer, and the pump goes on to the next
    // message.
    Send("own", R"({"type":"request_handlers","returnAddress":5})");
    Send("own", R"({"type":"pass","n":1})");
    mailbox.PumpMessages();
    EXPECT_THAT(
        Drain(asker),
        ElementsAre(R"({"handlers":["pass"],"message_id":7,"type":"request_handlers_response"})",
                    R"({"n":1,"type":"pass"})"));
}

/// Registers "a/b", says what it finds there, and tries to use the mailbox of its argument.
CHILD_PROCESS(OwnMailbox) {
    support::PathClient_t client;
    CVRMsg_ClientMailbox_RegisterMailbox registration;
    registration.set_name("A/B");
    const auto own =
        SendRequest<VRMsg_ClientMailbox_RegisterMailbox>(client.pipe, registration, k_unTimeoutMs);
    // Each fetch counts the messages taken, so that the server hands out the next one.
    uint32_t unTaken = 0;
    const auto Fetch = [&](MailboxHandle_t ulHandle) {
        CVRMsg_ClientMailbox_GetNextMessage request;
        request.set_handle(ulHandle);
        request.set_taken(unTaken);
        return SendRequest<VRMsg_ClientMailbox_GetNextMessage>(client.pipe, request, k_unTimeoutMs)
            .value();
    };
    // Passes on each message until the server answers with an error, which is how an empty queue
    // ends the loop.
    for (auto next = Fetch(own->handle()); !next.error(); next = Fetch(own->handle())) {
        support::TellParent(next.message());
        unTaken = next.number() + 1;
    }
    // The counter is read straight from the shared properties, as another process would see it.
    support::TellParent(std::to_string(client.paths.Get<int32_t>(
        k_ulRootPathContainer, GetMailboxGenerationPath(own->mailbox_name()))));

    // The handle belongs to a mailbox of the parent, so neither unregistering it nor fetching from
    // it may work over this connection.
    CVRMsg_ClientMailbox_UnregisterMailbox theft;
    theft.set_handle(std::stoull(arguments[0]));
    const auto stolen =
        SendRequest<VRMsg_ClientMailbox_UnregisterMailbox>(client.pipe, theft, k_unTimeoutMs);

    // The two error codes travel back as mail, which also shows that a child can send to a mailbox
    // of the parent.
    CVRMsg_ClientMailbox_SendMailboxMessage report;
    report.set_sender_handle(own->handle());
    report.set_destination("test");
    report.set_message("[" + std::to_string(Fetch(theft.handle()).error()) + "," +
                       std::to_string(stolen->error()) + "]");
    SendRequest<VRMsg_ClientMailbox_SendMailboxMessage>(client.pipe, report, k_unTimeoutMs);
    support::TellParent("done");
    // Keeps the process, and with it the ownership of "a/b", alive until the parent kills it.
    support::HearParent();
    return 0;
}

TEST_F(Mailboxes, ALateOwnerGetsTheLastHundredAndItsDeathFreesTheName) {
    CMailboxConnection connection(m_registry);
    // The second function runs when a client's pipe closes, and closing the connection there is
    // what gives up the client's mailboxes.
    const auto pServer =
        Serve([&](CConnectionThread& thread) { connection.RegisterHandlers(thread); },
              [&](const support::PipeClient_t&) { connection.Close(); });
    CVRMailboxBase test, successor;
    // The first mailbox registered, which gives it handle 1, the one passed to the child below.
    test.Register("test");
    const auto Text = [](int n) {
        // The last message is over 9000 characters long, to see that size doesn't cut it short.
        return std::to_string(n) + std::string(n == 150 ? 9000 : 0, 'x');
    };
    // These go to a full name that nobody owns yet, so they wait for it, unlike mail to a bare
    // group.
    for (int n = 1; n <= 150; ++n)
        Send("a/b", Text(n));

    auto owner = support::StartChild("OwnMailbox", {"1"});
    // The newest hundred of 150 are kept, so the first to arrive is 51.
    for (int n = 51; n <= 150; ++n)
        ASSERT_EQ(owner.ReadLine(), Text(n));
    // Waiting messages don't count: the generation starts at 1 on registration.
    EXPECT_EQ(owner.ReadLine(), "1") << "the generation";
    ASSERT_EQ(owner.ReadLine(), "done");
    EXPECT_THAT(Drain(test), ElementsAre("[3,3]")) << "another's mailbox is an invalid handle";

    // The child registered "A/B" and is still alive, so the name is taken in any case.
    EXPECT_EQ(successor.Register("a/b"), VRMailboxError_DuplicateName);
    owner.Kill();
    // The server learns of the death when the pipe breaks, which may take a moment, hence the
    // repeated attempts.
    EXPECT_TRUE(support::WaitFor([&] { return successor.Register("a/b") == VRMailboxError_None; }));
}

TEST_F(Mailboxes, RepeatedRequestsToBeToldAreBounded) {
    CVRMailboxBase web;
    web.Register("web/main");
    // Makes 257 requests for one name, with the ids 0 to 256. As 256 are kept, id 0 is lost and
    // the first answer carries id 1.
    for (int n = 0; n <= 256; ++n)
        m_registry.RequestRegistrationNotification("later/a", "web/main", n);
    // The listener is named three times, in another case, yet is told once below. A listener that
    // doesn't exist does no harm to the others.
    for (int n = 0; n < 3; ++n) {
        m_registry.AddUnhandledMessageListener("WEB/main");
        m_registry.AddUnhandledMessageListener("nobody/here");
    }
    CVRMailboxBase later;
    later.Register("later/a");
    const std::vector<std::string> told = Drain(web);
    ASSERT_EQ(told.size(), 256u) << "the oldest request is dropped";
    EXPECT_EQ(told.front(),
              R"({"mailbox_name":"later/a","message_id":1,"type":"mailbox_registered"})");

    Send("no/body", "{}");
    EXPECT_THAT(Drain(web), ElementsAre(R"({"mailbox_name":"no/body","message_type":"UNKNOWN",)"
                                        R"("type":"mailbox_unhandled_message"})"));
}

TEST_F(Mailboxes, MailWaitsOnlyForTheNamesLastSentTo) {
    // Any client may name any mailbox, so the names that mail waits for are bounded too.
    for (int n = 0; n <= 256; ++n)
        Send(("waiting/" + std::to_string(n)).c_str(), "[" + std::to_string(n) + "]");
    CVRMailboxBase oldest, kept, newest;
    // Registering succeeds all the same; a dropped name has lost its mail but can still be used.
    ASSERT_EQ(oldest.Register("waiting/0"), VRMailboxError_None);
    ASSERT_EQ(kept.Register("waiting/1"), VRMailboxError_None);
    ASSERT_EQ(newest.Register("waiting/256"), VRMailboxError_None);
    EXPECT_THAT(Drain(oldest), IsEmpty());
    EXPECT_THAT(Drain(kept), ElementsAre("[1]"));
    EXPECT_THAT(Drain(newest), ElementsAre("[256]"));
}

} // namespace
