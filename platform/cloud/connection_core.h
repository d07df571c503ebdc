#pragma once
// The inside of Connection, for the clients' .cpp files only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/main_loop_queue.h"
#include "platform/cloud/connection.h"
#include "services/protocol/cloud/message.h"

namespace platform::cloud::detail {

using skyduel::cloud::Json;
using skyduel::cloud::Op;
using skyduel::cloud::ServerMessage;

class ConnectionCore {
 public:
  virtual ~ConnectionCore() = default;

  // Runs on the main loop with the answer (or "unavailable").
  using AnswerHandler = std::function<void(skyduel::Result<ServerMessage>)>;
  virtual void Request(Op op, Json fields, AnswerHandler onAnswer) = 0;

  // Listener events, already reconciled after reconnects (no duplicates),
  // run on the main loop. An error ends the listener.
  using EventHandler = std::function<void(skyduel::Result<ServerMessage>)>;
  // `fields` are those of the listen request without "listener".
  virtual std::uint64_t AddListener(Json fields, EventHandler onEvent) = 0;
  virtual void RemoveListener(std::uint64_t number) = 0;

  // The session to resume after a reconnect; empty after sign-out.
  virtual void SetSessionToken(std::string token) = 0;

  virtual bool IsConnected() const = 0;
  virtual std::uint64_t ConnectCount() const = 0;
  virtual std::size_t OutstandingRequests() const = 0;
  virtual void Shutdown() = 0;
};

// An answer's result, or its error (the service's, or the connection's).
inline skyduel::Result<Json> ResultOf(skyduel::Result<ServerMessage> answer) {
  if (!answer) return answer.error();
  if (!answer.value().ok) return answer.value().error;
  return answer.value().result;
}

std::shared_ptr<ConnectionCore> MakeConnectionCore(engine::MainLoopQueue& queue,
                                                   ConnectionOptions options);

}  // namespace platform::cloud::detail
