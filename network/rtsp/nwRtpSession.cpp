/*
 * Receives each track's RTP and RTCP datagrams, passes their contents to the track's member, and
 * sends receiver reports from one timer shared by all tracks. A readable channel drives the
 * reception: the receiver drains it, counts into the statistics both receivers share, and the
 * member lists the packet before telling the sink. Reports run the other way, from timer tick to
 * session, member and RTCP receiver. Members must be added before StartReports, which derives the
 * period from their number. Sink calls come last wherever possible, because they may destroy the
 * objects that make them.
 */
#include "network/rtsp/nwRtpSession.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwTimer.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/rtsp/nwRtspServices.h"

namespace {

uint32_t Now() {
  uint32_t ticks = 0;
  fw_GetTickCount(&ticks);
  return ticks;
}

nwRtpMember* MemberOf(fwWord word) { return reinterpret_cast<nwRtpMember*>(word); }

}  // namespace

// ---------------------------------------------------------------- receivers

nwRtpReceiver::~nwRtpReceiver() {
  // Detached first, so that nothing the channel does while it is destroyed calls back into this
  // receiver.
  if (m_channel) {
    m_channel->SetUpper(nullptr);
    delete m_channel;
  }
}

bool nwRtpReceiver::Open(uint16_t localPort, uint16_t remotePort, uint32_t remoteAddress) {
  if (!m_channel) {
    if (!m_member) return false;
    m_channel = new (std::nothrow) nwRtpChannel(nullptr, m_member->Services().LayerServices());
    if (!m_channel) return false;
    m_channel->SetUpper(this);
  }
  if (fw_Failed(m_channel->OpenReceiverSocket())) return false;
  uint16_t port = 0;
  ISystem* system = fw_GetSystem();
  if (system) system->HToNS(remotePort, &port);
  const fwSocketAddress local = {0, localPort};
  const fwSocketAddress remote = {remoteAddress, port};
  if (fw_Failed(m_channel->Bind(&local, &remote))) return false;
  m_channel->OpenAddress(remote, 0);
  // This first read also sets the watch for later events. It can reach the user and destroy this
  // receiver, so no member is touched after it, and its result does not change the answer.
  OnReadable();
  return true;
}

// Drains the socket until a receive fails, would-block included, or brings no bytes, then arms the
// watch again. The buffer belongs to the services and is asked for anew each round, so a
// datagram's bytes may be used only during OnDatagram.
fwResult nwRtpReceiver::OnReadable() {
  if (!m_channel || !m_member) return FW_FAIL;
  nwGoneMark::Watch watch(m_gone);
  const uint32_t server = m_member->Ports().server;
  fwResult r = FW_OK;
  for (;;) {
    uint32_t size = 0;
    char* buffer = m_member->Services().SendBuffer(&size);
    if (!buffer || size == 0) break;
    int32_t received = 0;
    fwSocketAddress from = {0, 0};
    r = m_channel->ReceiveFrom(buffer, int32_t(size), &received, &from);
    if (fw_Failed(r) || received <= 0) break;
    // Media and reports of anyone but the track's server are not read.
    if (from.address != server) {
      ++m_refused;
      continue;
    }
    OnDatagram(reinterpret_cast<const uint8_t*>(buffer), received);
    // The channel went with the receiver, so not even the watch may be set again.
    if (watch.gone()) return FW_OK;
  }
  m_channel->Mark(NW_LAYER_READ | NW_LAYER_ERROR);
  return r;
}

// What follows the header is the payload: a 172-byte datagram with two CSRC entries and no
// extension has a 20-byte header and 152 bytes of payload. Counting comes before the member's
// call, which may destroy this receiver.
void nwRtpDataReceiver::OnDatagram(const uint8_t* data, int32_t length) {
  const int32_t headerLength = nw_ReadRtpHeader(data, length, &m_header);
  if (headerLength < 0) return;
  nw_CountRtpPacket(&m_member->Stats(), m_header, Now());
  m_member->OnRtpPacket(m_header, data + headerLength, length - headerLength);
}

void nwRtcpReceiver::OnDatagram(const uint8_t* data, int32_t length) {
  nw_ReadRtcp(data, length, this);
  // BYE is told once the whole compound was read (the sink may close us).
  if (m_bye && !m_byeTold) {
    // Set before the call, since this receiver may not exist after it. A repeated BYE is then not
    // told again.
    m_byeTold = true;
    m_member->OnBye();
  }
}

void nwRtcpReceiver::OnSenderReport(uint32_t, const nwRtcpSenderInfo& info) {
  nw_CountSenderReport(&m_member->Stats(), info, Now());
}

void nwRtcpReceiver::OnReportBlock(uint8_t type, int32_t index, int32_t count, const rtcpReportBlock& block) {
  // The arrays hold 31 blocks, so 0 to 30 are the valid indexes.
  if (index < 0 || index >= 31) return;
  if (type == NW_RTCP_SR) {
    m_sr[index] = block;
    m_srBlocks = count;
  } else {
    m_rr[index] = block;
    m_rrBlocks = count;
  }
}

void nwRtcpReceiver::OnBye(uint32_t) { m_bye = true; }

// The address is already in network order; only the port is converted. There is one report buffer,
// so a new report replaces one still waiting.
void nwRtcpReceiver::SendReport(uint32_t address, uint16_t port) {
  uint16_t networkPort = 0;
  if (ISystem* system = fw_GetSystem()) system->HToNS(port, &networkPort);
  m_destination = fwSocketAddress{address, networkPort};
  nw_WriteReceiverReport(&m_member->Stats(), Now(), m_report);
  m_reportWaiting = true;
  Send();
}

void nwRtcpReceiver::Send() {
  {
    nwGoneMark::Watch watch(m_gone);
    m_member->OnBufferQuery();
    if (watch.gone()) return;
  }
  if (!m_reportWaiting || !m_channel) return;
  int32_t sent = 0;
  const fwResult r = m_channel->SendTo(m_report, NW_RTCP_RECEIVER_REPORT_SIZE, &m_destination, &sent);
  if (fw_IsWouldBlock(r)) {
    // The report stays marked as waiting, and OnWritable sends the same bytes again, after another
    // buffer query.
    m_channel->Mark(NW_LAYER_ERROR | NW_LAYER_WRITE | NW_LAYER_READ);
    return;
  }
  // Sent, or not sendable at all: the next tick builds a new one.
  m_reportWaiting = false;
}

fwResult nwRtcpReceiver::OnWritable() {
  Send();
  return FW_OK;
}

// ------------------------------------------------------------------ member

nwRtpMember::nwRtpMember(int32_t track, const nwRtpPorts& ports, IRtpSink* sink, nwRtspServices& services)
    : m_track(track), m_sink(sink), m_services(services) {
  m_ports.clientRtp = ports.clientRtp;
  m_ports.serverRtp = ports.serverRtp;
  m_ports.clientRtcp = ports.clientRtcp;
  m_ports.serverRtcp = ports.serverRtcp;
  m_ports.control.Assign(ports.control.GetString());
  m_ports.server = ports.server;
  // The statistics have no initial values of their own and must be set before Open lets a packet
  // be counted.
  nw_InitRtpStats(&m_stats);
}

// The receivers point back to this member, so they are deleted while its statistics and packet
// list still exist.
nwRtpMember::~nwRtpMember() {
  delete m_rtp;
  delete m_rtcp;
}

void nwRtpMember::Open() {
  if (!m_rtp) m_rtp = new (std::nothrow) nwRtpDataReceiver(this);
  if (!m_rtcp) m_rtcp = new (std::nothrow) nwRtcpReceiver(this);
  // A receiver that cannot be opened leaves the track without it. The
  // first read may reach the user, who may close the client: this member
  // is then gone.
  nwGoneMark::Watch watch(m_gone);
  if (m_rtp) m_rtp->Open(m_ports.clientRtp, m_ports.serverRtp, m_ports.server);
  if (watch.gone()) return;
  if (m_rtcp) m_rtcp->Open(m_ports.clientRtcp, m_ports.serverRtcp, m_ports.server);
}

// Listing comes first, so the user can already collect the packet from within the callback. The
// sink is told even when the list had no memory for it.
void nwRtpMember::OnRtpPacket(const nwRtpHeader& header, const uint8_t* payload, int32_t length) {
  m_packets.Add(header, payload, length);
  if (m_sink)
    m_sink->OnPacket(m_track, header.sequence, payload, length, header.timestamp, header.marker, header.payloadType);
}

void nwRtpMember::OnBufferQuery() {
  if (m_sink) m_sink->OnBufferQuery(m_track, &m_stats.buffer[0], &m_stats.buffer[1], &m_stats.buffer[2]);
}

void nwRtpMember::OnEnded() {
  if (m_sink) m_sink->OnEndOfStream();
}

void nwRtpMember::OnBye() {
  if (m_sink) m_sink->OnTrackBye(m_track);
}

void nwRtpMember::SendReport() {
  if (m_rtcp) m_rtcp->SendReport(m_ports.server, m_ports.serverRtcp);
}

// ----------------------------------------------------------------- session

nwRtpSession::nwRtpSession(IRtpSink* sink, int32_t rtcpConfig, nwRtspServices& services)
    : m_sink(sink), m_services(services), m_rtcpConfig(rtcpConfig) {}

nwRtpSession::~nwRtpSession() {
  RemoveMembers();
  StopTimers();
}

bool nwRtpSession::AddMember(int32_t track, const nwRtpPorts& ports) {
  auto* member = new (std::nothrow) nwRtpMember(track, ports, m_sink, m_services);
  if (!member) return false;
  if (!m_members.AddTail(reinterpret_cast<fwWord>(member))) {
    delete member;
    return false;
  }
  // The request scheduler holds the registry that serves the receivers'
  // socket events: made now when nothing made it yet.
  m_services.Scheduler();
  // The member is already listed, so a sink call during this first read can find it by track. That
  // call may also destroy the session: nothing is touched afterwards, and true does not mean that
  // the sockets opened.
  member->Open();
  return true;
}

nwRtpMember* nwRtpSession::Member(int32_t track) {
  for (fwList::Node* n = m_members.Head(); n; n = n->next) {
    if (MemberOf(n->data)->Track() == track) return MemberOf(n->data);
  }
  return nullptr;
}

void nwRtpSession::RemoveMembers() {
  while (!m_members.IsEmpty()) delete MemberOf(m_members.RemoveAt(0));
  StopTimers();
}

// Can be called repeatedly, also from within a tick. The pointer is cleared before the timer is
// stopped, and clearing the flag lets StartReports run again.
void nwRtpSession::StopTimers() {
  m_reportsStarted = false;
  if (ITimer* timer = m_timer) {
    m_timer = nullptr;
    timer->Stop();
    timer->Release();
  }
}

void nwRtpSession::StartReports() {
  if (m_reportsStarted) return;
  m_reportsStarted = true;
  const int32_t count = int32_t(m_members.GetCount());
  if (count == 0) return;
  m_index = 1;
  // Dividing by the members keeps each track's own interval near the configured one: 50 with two
  // tracks gives a tick every 2500 ms and a report per track every 5000 ms. A configuration of 1
  // with two tracks divides to 0, so 10 is used: 1000 ms.
  int32_t share = m_rtcpConfig / count;
  if (share <= 0) share = 10;
  m_period = uint32_t(share) * 100;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_TIMER) || !holder) return;
  m_timer = static_cast<ITimer*>(holder.Detach());
  m_timer->Start(m_period, &nwRtpSession::OnTimer, this, 1, 0);
}

// The context is a bare session pointer, so the timer must be stopped before the session goes.
fwResult nwRtpSession::OnTimer(void* context) {
  static_cast<nwRtpSession*>(context)->OnReportTick();
  return FW_OK;
}

// Turns count from 1 and skip 0: with three members the index runs 1, 2, 3, 1.
void nwRtpSession::Advance() {
  const int32_t count = int32_t(m_members.GetCount());
  m_index = count > 0 ? (m_index + 1) % (count + 1) : 0;
  if (m_index == 0) m_index = 1;
}

void nwRtpSession::OnReportTick() {
  nwRtpMember* member = m_index > 0 ? MemberOf(m_members.GetAt(m_index - 1)) : nullptr;
  if (!member) {
    StopTimers();
    return;
  }
  const int32_t count = int32_t(m_members.GetCount());
  if (member->RtcpReceiver() && member->RtcpReceiver()->ByeSeen()) {
    ++m_ended;
    Advance();
    // The count of ended members is checked only when the turn passes to the last member; with a
    // single member that is every tick.
    if (m_index != count) return;
    if (m_ended != count) {
      m_ended = 0;
      return;
    }
    // The first full count only sets the flag; a later one ends the stream. For a single member
    // after BYE, tick one sets the flag, tick two counts 2 and resets to 0, and tick three counts
    // 1 and ends.
    if (!m_allEnded) {
      m_allEnded = true;
      return;
    }
    StopTimers();
    // The client ends the stream and destroys the members: the last step.
    member->OnEnded();
    return;
  }
  // The turn moves on first, because sending asks the user for buffer figures and the session may
  // be gone when that returns.
  Advance();
  member->SendReport();
}
