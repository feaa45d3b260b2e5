// The request-description holder of one HTTP exchange and the lookups that
// find a layer of a given type in a protocol chain. The holder owns the
// exchange's nwRequestInfo, carries the owning session's response-listener
// entry point, makes the body receiver on the first received bytes and
// makes and destroys the response parser of the exchange. Runs on the UI
// thread; no locks.
//
// The holder makes the body receiver and the response parser through the
// nwHolderParts it is made with (below): the real ones, or a test's
// stand-ins.
// When no receiver can be made, OnData answers -1 (the bytes cannot be
// taken).
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwResult.h"
#include "network/http/wire/nwRequestInfo.h"

class nwBodyReceiver;
class nwResponseParser;
class nwResponseListener;
class nwProtocolLayer;
class nwLayerConnection;
class nwLayerResolveSide;
class nwRequestInfoHolder;

// The body record of a new holder: the authentication challenge handed on
// from the previous exchange.
struct nwBodyRecord {
  uint32_t kind = NW_AUTH_NONE;  // 0-4 a challenge, 5 none
  uint8_t proxy = 0;
  void* data = nullptr;          // scheme data (kinds 0-4), given up to the holder
  nwAuthChallenge* extra = nullptr;  // the challenges chained behind, given up to the holder
};

// Moves a body record into a description's challenge, which is cleared
// first: the kind, the proxy flag and the chained challenges, and for kinds
// 0-4 the scheme data; the record gives up what it handed over (its data and
// extra become none). A null record leaves the challenge cleared.
void nw_TakeBodyRecord(nwAuthChallenge* challenge, nwBodyRecord* record);

// What the holder makes and drives for its exchange: the body receiver and
// the response parser: the real ones (nw_BodyReceiverParts) or a test's.
class nwHolderParts {
 public:
  // A new body receiver for the holder and its description (mode 1) with
  // one count; null when none can be made.
  virtual nwBodyReceiver* NewReceiver(nwRequestInfoHolder* holder, nwRequestInfo* info, int32_t mode) = 0;
  // The receiver's data operation: bytes consumed, or below 0.
  virtual int32_t ReceiverData(nwBodyReceiver* receiver, const uint8_t* data, int32_t length, int32_t flag) = 0;
  // The end of the stream: bytes still held are taken as they are.
  virtual void ReceiverFlush(nwBodyReceiver* receiver) = 0;
  // One count less; destroyed at 0.
  virtual void ReceiverRelease(nwBodyReceiver* receiver) = 0;
  // A new response parser, or null; destroying one.
  virtual nwResponseParser* NewParser() = 0;
  virtual void DestroyParser(nwResponseParser* parser) = 0;

 protected:
  ~nwHolderParts() = default;
};
// The real body receiver and response parser.
nwHolderParts& nw_BodyReceiverParts();

// The abstract base: the first eight operations.
class nwInfoHolderBase {
 public:
  nwInfoHolderBase() = default;
  nwInfoHolderBase(const nwInfoHolderBase&) = delete;
  nwInfoHolderBase& operator=(const nwInfoHolderBase&) = delete;

  virtual ~nwInfoHolderBase() = default;                                           // 1
  virtual fwResult AddRef() = 0;                                                   // 2
  virtual fwResult Release() = 0;                                                  // 3
  virtual int32_t OnData(const uint8_t* data, int32_t length, int32_t flag) = 0;   // 4
  virtual void SetListener(nwResponseListener* listener) { m_listener = listener; }  // 5
  virtual nwResponseListener* GetListener() { return m_listener; }                 // 6
  virtual nwRequestInfo* GetInfo() = 0;                                            // 7
  virtual nwBodyReceiver* GetReceiver() { return nullptr; }                        // 8

 protected:
  nwResponseListener* m_listener = nullptr;
};

// A protocol that answers with its own header parser (RTSP) derives its
// answer object from the holder and makes its parser in CreateParser. The
// holder is counted by the one rule (at 0 it destroys itself).
class nwRequestInfoHolder : public fwRefCounted<nwInfoHolderBase> {
 public:
  // A holder with count 0 (the creator takes the first reference) whose
  // description takes the record's challenge; the record gives up the
  // blocks it handed over. It makes its receiver and parser with `parts`.
  // Null without memory.
  static nwRequestInfoHolder* Create(nwHolderParts& parts, nwBodyRecord* record = nullptr);

  // Makes the receiver on the first bytes, then hands the bytes to it; its
  // answer (-1 when no receiver can be made).
  int32_t OnData(const uint8_t* data, int32_t length, int32_t flag) override;
  nwRequestInfo* GetInfo() override { return m_info; }
  nwBodyReceiver* GetReceiver() override { return m_receiver; }
  virtual nwResponseParser* CreateParser();          // 9
  void DestroyParser(nwResponseParser* parser);      // 10

  // What the holder makes its receiver and parser with.
  nwHolderParts& Parts() const { return m_parts; }

 protected:
  explicit nwRequestInfoHolder(nwHolderParts& parts) : m_parts(parts) {}
  // The description is reset and destroyed; the receiver loses its count.
  ~nwRequestInfoHolder() override;
  // Makes the description and gives it the record's challenge (see
  // Create). False without memory.
  bool InitInfo(nwBodyRecord* record);

 private:
  nwHolderParts& m_parts;
  nwBodyReceiver* m_receiver = nullptr;
  nwRequestInfo* m_info = nullptr;
};

// Lookups over a chain of layers linked through GetLower.
namespace nwProtocolChain {
// Type bits the lookups look for.
constexpr uint32_t kTransportType = 8;
constexpr uint32_t kPipelineType = 0x20000;
// The first layer from `first` down whose type is exactly `type`, or null.
nwProtocolLayer* FindLayer(nwProtocolLayer* first, uint32_t type);
// The resolve side (second interface) of the first transport, or null.
nwLayerResolveSide* FindTransportLayer(nwProtocolLayer* first);
// The connection interface of the first pipelined session, else of the
// first transport, else null.
nwLayerConnection* FindStreamLayer(nwProtocolLayer* first);
}  // namespace nwProtocolChain
