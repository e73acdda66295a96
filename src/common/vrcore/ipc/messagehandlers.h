#pragma once

#include "vrcore/ipc/requests.h"

#include <functional>

/// What a server knows about one of its clients.
class IConnectionContext {
public:
    virtual ~IConnectionContext() = default;

    /// The client's name in log lines.
    virtual std::string GetName() const = 0;

    /// Marks that the client broke the protocol.
    virtual void SetPipeCorrupted(bool bCorrupted) = 0;
};

/// Serves one message type on a connection's thread.
struct MessageHandler_t {
    virtual ~MessageHandler_t() = default;

    /// Reads exactly the payload, acts and answers. False ends the connection.
    virtual bool Handle(CIPCPipe& pipe, IConnectionContext& context, uint32_t unSequence,
                        uint32_t unLength) = 0;
};

/// Parses the request, calls a function, and sends the response that the function filled in.
/// The function returns false to end the connection unanswered, and is one of
///
///     bool(Context&, const Request&)                        for a one-way request
///     bool(Context&, const Request&, Response&)
///     bool(CIPCPipe&, Context&, const Request&, Response&)  when it needs the endpoint too
///
/// Context is the class that the connection's context really has.
template <VRMsgType eType, class Context, class Function>
class FunctionMessageHandler_t final : public MessageHandler_t {
public:
    explicit FunctionMessageHandler_t(Function function) : m_function(std::move(function)) {}

    bool Handle(CIPCPipe& pipe, IConnectionContext& context, uint32_t unSequence,
                uint32_t unLength) override {
        Request request;
        if (!ReadPackedMessage(pipe, unLength, request))
            return false;

        if constexpr (k_bIsOneWay<eType>) {
            return m_function(static_cast<Context&>(context), request);
        } else {
            Response response;
            return Answer(pipe, static_cast<Context&>(context), request, response) &&
                   SendPackedMessage(pipe, Exchange_t<eType>::k_eResponseType, unSequence,
                                     response);
        }
    }

private:
    using Request = RequestOf<eType>;
    using Response = ResponseOf<eType>;

    bool Answer(CIPCPipe& pipe, Context& context, const Request& request, Response& response) {
        if constexpr (std::invocable<Function&, CIPCPipe&, Context&, const Request&, Response&>)
            return m_function(pipe, context, request, response);
        else
            return m_function(context, request, response);
    }

    Function m_function;
};

/// The Context parameter of a handler's signature.
template <class Signature>
struct HandlerContextOf_t;

template <class Context, class... Rest>
struct HandlerContextOf_t<bool(Context&, Rest...)> {
    using Type = Context;
};

template <class... Rest>
struct HandlerContextOf_t<bool(CIPCPipe&, Rest...)> : HandlerContextOf_t<bool(Rest...)> {};

template <class... Parameters>
struct HandlerContextOf_t<bool(Parameters...) const> : HandlerContextOf_t<bool(Parameters...)> {};
