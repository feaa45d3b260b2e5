// The RTP session of the streaming client: one member per track, each with
// an RTP receiver and an RTCP receiver on datagram channels (nwRtpChannel)
// bound to the track's client ports. The RTP receiver reads packets, keeps
// the statistics and lists each packet for the user; the RTCP receiver
// reads the server's sender reports and BYE and sends our receiver reports.
// The session's report timer sends one report per tick, the tracks taking
// turns, and tells the client when every track has said BYE.
//
// Datagrams are taken only from the track's server address. The client
// owns the session; the session owns its members, a member its receivers
// and packet list, a receiver its channel. Runs on the UI thread; no
// locks. A sink call may destroy the session (the user closes the client
// from a callback): the callers look at their "gone" marks afterwards.
#pragma once

#include <cstdint>
#include <new>

#include "framework/fwContainers.h"
#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/rtsp/nwRtpPacket.h"

class ITimer;
class nwRtpChannel;
class nwRtpMember;
class nwRtspServices;

// What the RTP session tells the client.
class IRtpSink {
 public:
  virtual fwResult OnPacket(int32_t track, int32_t sequence, const uint8_t* payload, int32_t length, uint32_t timestamp,
                            uint8_t marker, uint8_t payloadType) = 0;                                     // 0
  virtual fwResult OnBufferQuery(int32_t track, uint32_t* first, uint32_t* second, uint32_t* third) = 0;  // 1
  virtual fwResult OnEndOfStream() = 0;                                                                   // 2
  virtual fwResult OnTrackBye(int32_t track) = 0;                                                         // 3

 protected:
  ~IRtpSink() = default;
};

// The ports (host order) and addresses of a track.
struct nwRtpPorts {
  uint16_t clientRtp = 0;
  uint16_t serverRtp = 0;
  uint16_t clientRtcp = 0;
  uint16_t serverRtcp = 0;
  fwString control;
  uint32_t server = 0;  // IPv4, network order
};

// The "gone" mark of an object whose calls out may destroy it: a watch
// made on the stack before such a call tells afterwards whether the object
// is gone (then nothing of it may be touched). The mark and its watches
// share a small counted record that outlives the object while a watch
// holds it.
class nwGoneMark {
  struct Life {
    int32_t holds;
    bool alive;
  };

 public:
  nwGoneMark() = default;
  ~nwGoneMark() {
    if (m_life) {
      m_life->alive = false;
      Drop(m_life);
    }
  }
  nwGoneMark(const nwGoneMark&) = delete;
  nwGoneMark& operator=(const nwGoneMark&) = delete;

  class Watch {
   public:
    explicit Watch(nwGoneMark& mark) : m_life(mark.Take()) {}
    ~Watch() {
      if (m_life) Drop(m_life);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // Without memory for the record nothing can be told: the object is
    // taken as alive.
    bool gone() const { return m_life && !m_life->alive; }

   private:
    Life* m_life;
  };

 private:
  Life* Take() {
    if (!m_life) {
      m_life = new (std::nothrow) Life{1, true};
      if (!m_life) return nullptr;
    }
    ++m_life->holds;
    return m_life;
  }
  static void Drop(Life* life) {
    if (--life->holds == 0) delete life;
  }
  Life* m_life = nullptr;
};

// The base of both receivers: its channel, whose events it takes.
class nwRtpReceiver : public nwLayerEvents {
 public:
  explicit nwRtpReceiver(nwRtpMember* member) : m_member(member) {}
  ~nwRtpReceiver() override;

  // Opens the channel's socket, binds it to the local port and reads once.
  // False when the socket cannot be opened or bound (no reception then).
  bool Open(uint16_t localPort, uint16_t remotePort, uint32_t remoteAddress);
  nwRtpChannel* Channel() const { return m_channel; }

  // Reads every waiting datagram from the server, then watches again.
  fwResult OnReadable() override;
  fwResult OnConnected() override { return FW_OK; }
  fwResult OnWritable() override { return FW_OK; }
  fwResult OnData(const uint8_t*, int32_t) override { return FW_FAIL; }
  fwResult OnError(uint32_t) override { return FW_OK; }
  fwResult OnTimeout() override { return FW_OK; }
  fwResult OnDataConnectionReady(uintptr_t, int32_t) override { return FW_OK; }
  fwResult OnAborted() override { return FW_OK; }
  fwResult OnClosed() override { return FW_OK; }
  fwResult OnServiceRequest() override { return FW_OK; }
  fwResult OnCloseCompleted() override { return FW_OK; }

  // Datagrams from others than the track's server (not read).
  uint32_t Refused() const { return m_refused; }

 protected:
  virtual void OnDatagram(const uint8_t* data, int32_t length) = 0;

  nwRtpMember* m_member;
  nwRtpChannel* m_channel = nullptr;
  nwGoneMark m_gone;
  uint32_t m_refused = 0;
};

class nwRtpDataReceiver final : public nwRtpReceiver {
 public:
  using nwRtpReceiver::nwRtpReceiver;
  const nwRtpHeader& Header() const { return m_header; }

 private:
  void OnDatagram(const uint8_t* data, int32_t length) override;
  nwRtpHeader m_header = {};
};

class nwRtcpReceiver final : public nwRtpReceiver, private nwRtcpHandler {
 public:
  using nwRtpReceiver::nwRtpReceiver;

  // Builds the receiver report for the destination and sends it.
  void SendReport(uint32_t address, uint16_t port);
  // Asks the user's buffer figures, then sends a waiting report; on
  // would-block it waits for writability.
  void Send();
  fwResult OnWritable() override;
  bool ByeSeen() const { return m_bye; }
  bool ReportWaiting() const { return m_reportWaiting; }
  // The blocks of the latest sender or receiver report.
  int32_t BlockCount(uint8_t type) const { return type == NW_RTCP_SR ? m_srBlocks : m_rrBlocks; }
  const rtcpReportBlock& Block(uint8_t type, int32_t i) const { return type == NW_RTCP_SR ? m_sr[i] : m_rr[i]; }

 private:
  void OnDatagram(const uint8_t* data, int32_t length) override;
  void OnSenderReport(uint32_t ssrc, const nwRtcpSenderInfo& info) override;
  void OnReportBlock(uint8_t type, int32_t index, int32_t count, const rtcpReportBlock& block) override;
  void OnBye(uint32_t ssrc) override;

  uint8_t m_report[NW_RTCP_RECEIVER_REPORT_SIZE] = {};
  bool m_reportWaiting = false;
  fwSocketAddress m_destination = {0, 0};
  bool m_bye = false;
  bool m_byeTold = false;
  // Only the latest report's blocks are kept (a count has 5 bits).
  rtcpReportBlock m_sr[31];
  rtcpReportBlock m_rr[31];
  int32_t m_srBlocks = 0;
  int32_t m_rrBlocks = 0;
};

class nwRtpMember {
 public:
  // Its receivers read into the send buffer of the services.
  nwRtpMember(int32_t track, const nwRtpPorts& ports, IRtpSink* sink, nwRtspServices& services);
  ~nwRtpMember();
  nwRtpMember(const nwRtpMember&) = delete;
  nwRtpMember& operator=(const nwRtpMember&) = delete;

  // Creates the receivers and opens them on the track's ports.
  void Open();

  // Lists the packet, then tells the sink.
  void OnRtpPacket(const nwRtpHeader& header, const uint8_t* payload, int32_t length);
  void OnBufferQuery();
  void OnEnded();
  void OnBye();
  void SendReport();

  int32_t Track() const { return m_track; }
  const nwRtpPorts& Ports() const { return m_ports; }
  nwRtpStats& Stats() { return m_stats; }
  nwRtpPacketList& Packets() { return m_packets; }
  nwRtpDataReceiver* RtpReceiver() const { return m_rtp; }
  nwRtcpReceiver* RtcpReceiver() const { return m_rtcp; }
  nwRtspServices& Services() const { return m_services; }

 private:
  nwRtpDataReceiver* m_rtp = nullptr;
  nwRtcpReceiver* m_rtcp = nullptr;
  nwRtpStats m_stats;
  nwRtpPacketList m_packets;
  nwGoneMark m_gone;
  int32_t m_track;
  nwRtpPorts m_ports;
  IRtpSink* m_sink;
  nwRtspServices& m_services;
};

class nwRtpSession {
 public:
  // The sink and the presentation's first X-RTCPcfg number (0: none); the
  // scheduler of the services, whose registry serves the receivers'
  // sockets, is made when the first member opens.
  nwRtpSession(IRtpSink* sink, int32_t rtcpConfig, nwRtspServices& services);
  ~nwRtpSession();
  nwRtpSession(const nwRtpSession&) = delete;
  nwRtpSession& operator=(const nwRtpSession&) = delete;

  // Adds a member for the track and opens its receivers; false without
  // memory.
  bool AddMember(int32_t track, const nwRtpPorts& ports);
  // Starts the report timer once: period X-RTCPcfg / members (10 when that
  // is 0) x 100 ms.
  void StartReports();
  // Destroys every member; the timers stop when none is left.
  void RemoveMembers();
  void StopTimers();

  nwRtpMember* Member(int32_t track);
  uint32_t MemberCount() const { return m_members.GetCount(); }
  uint32_t Period() const { return m_period; }
  bool ReportsStarted() const { return m_reportsStarted; }

  // One report tick (the timer's callback runs it).
  void OnReportTick();

 private:
  static fwResult OnTimer(void* context);
  void Advance();

  fwList m_members;
  IRtpSink* m_sink;
  nwRtspServices& m_services;
  int32_t m_rtcpConfig;
  uint32_t m_period = 0;
  int32_t m_index = 0;
  int32_t m_ended = 0;
  bool m_allEnded = false;
  bool m_reportsStarted = false;
  ITimer* m_timer = nullptr;
};
