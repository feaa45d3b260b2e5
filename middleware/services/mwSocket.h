// The middleware's socket object: one non-blocking IPv4 socket of the port
// with a reference count, a few flags and one handler per socket event.
//
// Readiness comes through the network service: the port notices a ready
// socket, the service posts an engine event, and the event comes back to the
// registered object, which calls the handler of the event. Handlers are
// one-shot: a call empties the handler's slot, and the user installs it again
// for the next event. Open takes a reference on the object itself that Close
// gives back, so an open socket outlives its user's Release until it is
// closed. UI thread only.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "framework/port/fwSocket.h"

// Socket event bits.
constexpr uint32_t SOCK_EV_CONNECT = 1;
constexpr uint32_t SOCK_EV_SHUTDOWN = 2;  // the peer shut its side down (close state 1)
constexpr uint32_t SOCK_EV_READ = 4;
constexpr uint32_t SOCK_EV_WRITE = 8;
constexpr uint32_t SOCK_EV_ACCEPT = 16;
constexpr uint32_t SOCK_EV_CLOSE = 32;
constexpr uint32_t SOCK_EV_BOUND_WRITE = 128;
constexpr uint32_t SOCK_EV_LISTEN_WRITE = 256;

// handler(event bit, context).
typedef fwResult (*mwSocketHandler)(uint32_t event, void* context);

class ISocket : public fwRefObject {
 public:
  virtual fwResult SetEventHandler(uint32_t bit, mwSocketHandler handler, void* context) = 0;  // 6
  virtual fwResult Open(uint8_t datagram) = 0;                                                 // 7
  virtual fwResult Connect(const fwSocketAddress* address) = 0;                                // 8
  virtual fwResult Close() = 0;                                                                // 9
  virtual fwResult Send(const void* buffer, int32_t length, int32_t* count) = 0;               // 10
  virtual fwResult Recv(void* buffer, int32_t capacity, int32_t* count) = 0;                   // 11
  virtual fwResult SetBlocking(uint8_t blocking) = 0;                                          // 12
  virtual fwResult IsOpen() = 0;                                                               // 13
  virtual fwResult SendTo(const void* buffer, int32_t length, const fwSocketAddress* to,
                          int32_t* count) = 0;                                                 // 14
  virtual fwResult RecvFrom(void* buffer, int32_t capacity, fwSocketAddress* from, int32_t* count) = 0;  // 15
  virtual fwResult Bind(const fwSocketAddress* address) = 0;                                   // 16
  virtual fwResult Listen(int32_t backlog) = 0;                                                // 17
  virtual fwResult Accept(ISocket* newSocket, fwSocketAddress* peer) = 0;                      // 18
};

class mwSocket final : public ISocket {
 public:
  static constexpr int kHandlers = 8;

  // Registers itself with the network service (created if needed).
  mwSocket();
  // Leaves the registry and closes a platform socket it still holds.
  ~mwSocket() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  fwResult SetEventHandler(uint32_t bit, mwSocketHandler handler, void* context) override;
  // A new platform socket (UDP when the flag is set); the object holds a
  // reference on itself until it is closed. MW_E_NOT_OPEN_SOCKET when none
  // can be made, MW_FAIL when the object already holds one.
  fwResult Open(uint8_t datagram) override;
  fwResult Connect(const fwSocketAddress* address) override;
  fwResult Close() override;
  fwResult Send(const void* buffer, int32_t length, int32_t* count) override;
  // "Would block" also empties the read handler.
  fwResult Recv(void* buffer, int32_t capacity, int32_t* count) override;
  // A blocking socket takes no handlers.
  fwResult SetBlocking(uint8_t blocking) override;
  fwResult IsOpen() override;
  fwResult SendTo(const void* buffer, int32_t length, const fwSocketAddress* to, int32_t* count) override;
  fwResult RecvFrom(void* buffer, int32_t capacity, fwSocketAddress* from, int32_t* count) override;
  // Marks the socket bound whatever the result.
  fwResult Bind(const fwSocketAddress* address) override;
  // Marks the socket listening on success.
  fwResult Listen(int32_t backlog) override;
  // Accepts into another socket object that holds no platform socket yet;
  // on success that object is open (with its own reference) and connected.
  fwResult Accept(ISocket* newSocket, fwSocketAddress* peer) override;

  // Delivers an event bit that arrived for this socket: picks the handler by
  // the bit and the socket's state, empties it and calls it.
  void Dispatch(uint32_t bit);

  fwSocketHandle PlatformSocket() const { return m_socket; }
  uint32_t CloseState() const { return m_closeState; }
  int32_t Connected() const { return m_connected; }
  int32_t Listening() const { return m_listening; }
  int32_t Bound() const { return m_bound; }
  bool HasHandler(uint32_t bit) const { return m_handlers[HandlerIndex(bit)].handler != nullptr; }

 private:
  struct Handler {
    mwSocketHandler handler;
    void* context;
  };
  static int HandlerIndex(uint32_t bit);
  void RestartIdle();

  fwSocketHandle m_socket = 0;
  Handler m_handlers[kHandlers] = {};
  uint32_t m_closeState = 0;  // 0 open, 1 event bit 2 seen, 2 close pending, 3 closed
  int32_t m_connected = 0;
  int32_t m_listening = -1;
  int32_t m_bound = -1;
  uint8_t m_blocking = 0;
};
