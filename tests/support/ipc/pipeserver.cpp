/*
 * Serves a named pipe with one CConnectionThread for each client, whose handlers are registered
 * before it starts, so that no message can arrive ahead of them.
 */
#include "support/ipc/pipeserver.h"

#include <stdexcept>

namespace support {

CPipeServer::CPipeServer(const char* pchPipeName, RegisterHandlers_t registerHandlers,
                         OnClosed_t onClosed)
    : m_registerHandlers(std::move(registerHandlers)), m_onClosed(std::move(onClosed)),
      m_listener(*this, pchPipeName) {
    if (!m_listener.Start())
        throw std::runtime_error(std::string("Cannot listen on ") + pchPipeName);
}

void CPipeServer::NewPipeConnection(std::unique_ptr<CIPCPipe> pPipe) {
    // The base is private, so the conversion has to happen inside this class; std::make_unique
    // could not do it.
    IConnectionManager& manager = *this;
    CConnectionThread& connection = *m_connections.emplace_back(std::make_unique<CConnectionThread>(
        std::move(pPipe), manager, std::make_shared<PipeClient_t>()));
    m_registerHandlers(connection);
    connection.Start();
}

void CPipeServer::ConnectionClosed(const std::shared_ptr<IConnectionContext>& pContext) {
    if (m_onClosed)
        m_onClosed(static_cast<const PipeClient_t&>(*pContext));
}

} // namespace support
