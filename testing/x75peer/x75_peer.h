#pragma once
// The tester's side of X.75 layer 2 in extended mode (modulo 128), for tests
// of the PC's link. It works on whole X.75 frames (address, control,
// information); SerialDecoder/SerialEncoder put it behind the serial framing.
//
// Roles on the wire: the tester's commands and the PC's responses carry
// address 1, the PC's commands and the tester's responses address 3.
//
// The peer is single-threaded: its owner feeds it frames and time (Tick) and
// collects what it sends through the output callback.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace peer {

using Bytes = std::vector<std::uint8_t>;

struct PeerOptions {
    unsigned window = 7;          // I frames outstanding at most
    std::uint64_t t1Ms = 1000;    // retransmission timer
    unsigned maxRetries = 3;      // polls or SABMEs before giving up
};

struct PeerCounters {
    unsigned sabmeReceived = 0, discReceived = 0, uaReceived = 0, dmReceived = 0, frmrReceived = 0;
    unsigned rrReceived = 0, rnrReceived = 0, rejReceived = 0, iReceived = 0;
    unsigned pollsReceived = 0;        // PC commands with P = 1
    unsigned rejSent = 0, pollsSent = 0, sabmeSent = 0;
    unsigned outOfSequence = 0;        // I frames from the PC with an unexpected N(S)
    unsigned badNr = 0;                // frames from the PC with an N(R) outside our window
    unsigned retransmitted = 0;        // I frames sent again
    unsigned resets = 0;               // link re-established by the PC's SABME
    unsigned discardedOnReset = 0;     // our unacknowledged frames dropped by a reset
    unsigned iWhileBusy = 0;           // I frames the PC sent after our RNR
    unsigned lostIn = 0, lostOut = 0;  // frames the loss filter swallowed
    unsigned malformed = 0;
};

class X75Peer {
public:
    enum class Link { Down, Connecting, Up, Disconnecting };
    using Output = std::function<void(const Bytes& frame)>;
    // Return true to lose the frame on the wire; `fromPeer` tells the direction.
    using LossFilter = std::function<bool(bool fromPeer, std::span<const std::uint8_t> frame)>;

    explicit X75Peer(Output out, PeerOptions options = {});

    // --- driving ---
    void OnFrame(std::span<const std::uint8_t> frame);
    void Tick(std::uint64_t nowMs);

    // --- the tester's actions ---
    void Connect();                 // SABME with P = 1
    void Disconnect();              // DISC with P = 1
    void Queue(Bytes info);         // an I frame's information, sent as the window allows
    void SetBusy(bool busy);        // RNR, later RR
    void SendRej();                 // REJ response asking for everything from V(R)
    void SendFrmr();
    void SendDm(bool f);
    void SendDmF0() { SendDm(false); }
    void SendOutOfSequence(Bytes info);  // one I frame with N(S) = V(S) + 1, not kept
    void SendInvalidNr();           // RR response whose N(R) goes backwards
    void SendPoll();                // RR command with P = 1
    void SetSilent(bool silent) { silent_ = silent; }
    void SetLossFilter(LossFilter filter) { loss_ = std::move(filter); }

    // --- what happened ---
    Link State() const { return link_; }
    const PeerCounters& Counters() const { return counters_; }
    // Information fields of the PC's I frames, delivered once and in order.
    std::vector<Bytes>& Received() { return received_; }
    std::size_t Unacknowledged() const { return unacked_.size(); }
    std::size_t Waiting() const { return queue_.size(); }
    std::uint8_t Vs() const { return vs_; }
    std::uint8_t Vr() const { return vr_; }

private:
    void Emit(Bytes frame);
    void SendU(std::uint8_t address, std::uint8_t control, bool pf);
    void SendS(std::uint8_t address, std::uint8_t control, bool pf, std::uint8_t nr);
    void OnU(bool command, std::uint8_t control);
    void OnS(bool command, std::uint8_t kind, std::uint8_t nr, bool pf);
    void OnI(std::span<const std::uint8_t> frame);
    bool TakeAck(std::uint8_t nr);
    void Rewind();
    void Reset();
    void Pump();
    void StartT1() { t1Due_ = now_ + options_.t1Ms; }
    void StopT1() { t1Due_.reset(); }
    void OnT1();

    Output out_;
    PeerOptions options_;
    LossFilter loss_;
    Link link_ = Link::Down;
    bool silent_ = false;
    bool busy_ = false;       // we sent RNR
    bool pcBusy_ = false;     // the PC sent RNR
    bool rejSent_ = false;
    bool recovering_ = false; // polled with P = 1, waiting for F = 1
    bool ackOwed_ = false;
    unsigned retries_ = 0;
    std::uint8_t vs_ = 0, vr_ = 0, va_ = 0;
    std::uint8_t lastNrSent_ = 0;
    std::uint64_t now_ = 0;
    std::optional<std::uint64_t> t1Due_;
    std::deque<Bytes> unacked_;  // sent, N(S) from V(A) on
    std::deque<Bytes> queue_;    // not sent yet
    std::vector<Bytes> received_;
    PeerCounters counters_;
};

}  // namespace peer
