/*
 * Plays one end of an X.75 link as a state machine driven by calls. OnFrame sorts a received frame
 * by its control byte into OnI, OnS or OnU, which update the state, and then Pump sends what that
 * state allows. Information moves from queue_ to unacked_ when sent, leaves unacked_ when
 * acknowledged, and goes back to the front of queue_ through Rewind. Everything sent passes
 * through Emit, and time advances only in Tick, which runs OnT1 when the timer is due.
 */
#include "testing/x75peer/x75_peer.h"

#include <algorithm>

namespace peer {

namespace {
constexpr std::uint8_t kAddrPeerCommand = 1;  // our commands, the PC's responses
constexpr std::uint8_t kAddrPcCommand = 3;    // the PC's commands, our responses
constexpr unsigned kModulus = 128;

// Unnumbered frames: the control byte without its P/F bit.
constexpr std::uint8_t kSabme = 0x6F, kDm = 0x0F, kDisc = 0x43, kUa = 0x63, kFrmr = 0x87;
constexpr std::uint8_t kPfBit = 0x10;
// Supervisory frames: first control byte.
constexpr std::uint8_t kRr = 0x01, kRnr = 0x05, kRej = 0x09;

std::uint8_t Mod(unsigned v) { return static_cast<std::uint8_t>(v % kModulus); }

// Our I frame: a command with P = 0.
Bytes IFrame(std::uint8_t ns, std::uint8_t nr, const Bytes& info) {
    Bytes frame(3 + info.size());
    frame[0] = kAddrPeerCommand;
    frame[1] = static_cast<std::uint8_t>(ns << 1);
    frame[2] = static_cast<std::uint8_t>(nr << 1);
    std::copy(info.begin(), info.end(), frame.begin() + 3);
    return frame;
}
// Steps forward from one number to the other across the wrap: from 126 to 1 it is (1 + 128 - 126)
// % 128 = 3.
unsigned Distance(std::uint8_t from, std::uint8_t to) { return (to + kModulus - from) % kModulus; }
}  // namespace

X75Peer::X75Peer(Output out, PeerOptions options) : out_(std::move(out)), options_(options) {}

void X75Peer::Emit(Bytes frame) {
    // Callers have already changed their state, so to the peer a swallowed frame counts as sent,
    // and T1 has to recover it. While silent, the loss filter is not asked and nothing is counted.
    if (silent_) return;
    if (loss_ && loss_(true, frame)) {
        ++counters_.lostOut;
        return;
    }
    out_(frame);
}

void X75Peer::SendU(std::uint8_t address, std::uint8_t control, bool pf) {
    Emit({address, static_cast<std::uint8_t>(control | (pf ? kPfBit : 0))});
}

void X75Peer::SendS(std::uint8_t address, std::uint8_t control, bool pf, std::uint8_t nr) {
    lastNrSent_ = nr;
    // A response tells the PC our N(R) and so settles the owed acknowledgement. A poll is a
    // command and leaves the flag set, so Pump still sends the response.
    if (address == kAddrPcCommand) ackOwed_ = false;
    Emit({address, control, static_cast<std::uint8_t>((nr << 1) | (pf ? 1 : 0))});
}

// queue_ and received_ survive: waiting information goes out once the link is up, while sent but
// unacknowledged frames are lost and counted. The link state and T1 are left to the caller.
void X75Peer::Reset() {
    counters_.discardedOnReset += static_cast<unsigned>(unacked_.size());
    unacked_.clear();
    vs_ = vr_ = va_ = 0;
    lastNrSent_ = 0;
    pcBusy_ = busy_ = rejSent_ = recovering_ = ackOwed_ = false;
    retries_ = 0;
}

void X75Peer::Connect() {
    Reset();
    link_ = Link::Connecting;
    ++counters_.sabmeSent;
    SendU(kAddrPeerCommand, kSabme, true);
    StartT1();
}

void X75Peer::Disconnect() {
    link_ = Link::Disconnecting;
    retries_ = 0;
    SendU(kAddrPeerCommand, kDisc, true);
    StartT1();
}

void X75Peer::Queue(Bytes info) {
    queue_.push_back(std::move(info));
    Pump();
}

// While busy, OnI refuses information. Reset clears the flag, so it has to be set after the link
// is up to last.
void X75Peer::SetBusy(bool busy) {
    busy_ = busy;
    SendS(kAddrPcCommand, busy ? kRnr : kRr, false, vr_);
}

void X75Peer::SendRej() { SendS(kAddrPcCommand, kRej, false, vr_); }
void X75Peer::SendFrmr() { SendU(kAddrPcCommand, kFrmr, false); }
void X75Peer::SendDm(bool f) { SendU(kAddrPcCommand, kDm, f); }
// Adding 127 modulo 128 steps one back: 5 becomes 4, 0 becomes 127. SendS stores the result, so a
// second call goes back one further.
void X75Peer::SendInvalidNr() { SendS(kAddrPcCommand, kRr, false, Mod(lastNrSent_ + kModulus - 1)); }

void X75Peer::SendPoll() {
    ++counters_.pollsSent;
    recovering_ = true;
    SendS(kAddrPeerCommand, kRr, true, vr_);
    StartT1();
}

void X75Peer::SendOutOfSequence(Bytes info) {
    Bytes frame = IFrame(Mod(vs_ + 1), vr_, info);
    Emit(std::move(frame));
}

void X75Peer::Pump() {
    // With V(A) 0, V(S) 2 and a window of 2 the distance is 2 and sending stops until an
    // acknowledgement moves V(A).
    while (link_ == Link::Up && !pcBusy_ && !recovering_ && !queue_.empty() && Distance(va_, vs_) < options_.window) {
        Bytes frame = IFrame(vs_, vr_, queue_.front());
        unacked_.push_back(std::move(queue_.front()));
        queue_.pop_front();
        lastNrSent_ = vr_;
        ackOwed_ = false;
        vs_ = Mod(vs_ + 1);
        // A running timer is left alone, so later frames do not put off the timeout of the earlier
        // ones.
        if (!t1Due_) StartT1();
        Emit(std::move(frame));
    }
    if (ackOwed_) SendS(kAddrPcCommand, busy_ ? kRnr : kRr, false, vr_);
}

// Acknowledges our frames up to N(R); false when N(R) is outside V(A)..V(S).
bool X75Peer::TakeAck(std::uint8_t nr) {
    // With V(A) 126 and V(S) 1, N(R) 0 is valid (2 of 3 steps), but N(R) 2 would be 4 steps and
    // acknowledge a frame never sent.
    if (Distance(va_, nr) > Distance(va_, vs_)) {
        ++counters_.badNr;
        return false;
    }
    while (va_ != nr) {
        unacked_.pop_front();
        va_ = Mod(va_ + 1);
    }
    if (va_ == vs_) {
        StopT1();
    } else if (!recovering_) {
        StartT1();
    }
    return true;
}

// Sends every unacknowledged frame again, oldest first.
void X75Peer::Rewind() {
    counters_.retransmitted += static_cast<unsigned>(unacked_.size());
    // Taken from the back and put at the front, the frames keep their order ahead of the waiting
    // ones. V(S) returning to V(A) gives them their old numbers; Pump does the sending.
    while (!unacked_.empty()) {
        queue_.push_front(std::move(unacked_.back()));
        unacked_.pop_back();
    }
    vs_ = va_;
}

void X75Peer::OnFrame(std::span<const std::uint8_t> frame) {
    if (silent_) return;
    if (loss_ && loss_(false, frame)) {
        ++counters_.lostIn;
        return;
    }
    if (frame.size() < 2 || (frame[0] != kAddrPeerCommand && frame[0] != kAddrPcCommand)) {
        ++counters_.malformed;
        return;
    }
    const bool command = frame[0] == kAddrPcCommand;
    const std::uint8_t control = frame[1];
    if ((control & 0x01) == 0) {
        OnI(frame);
    } else if ((control & 0x03) == 0x01) {
        if (frame.size() != 3) {
            ++counters_.malformed;
            return;
        }
        OnS(command, control, static_cast<std::uint8_t>(frame[2] >> 1), (frame[2] & 1) != 0);
    } else {
        if (frame.size() != 2) {
            ++counters_.malformed;
            return;
        }
        OnU(command, control);
    }
    Pump();
}

void X75Peer::OnU(bool command, std::uint8_t control) {
    const bool pf = (control & kPfBit) != 0;
    switch (static_cast<std::uint8_t>(control & ~kPfBit)) {
    // Accepted in every state: numbering restarts from 0 on both sides, and F in the UA repeats
    // the P received.
    case kSabme:
        ++counters_.sabmeReceived;
        if (link_ == Link::Up) ++counters_.resets;
        Reset();
        link_ = Link::Up;
        StopT1();
        SendU(kAddrPcCommand, kUa, pf);
        break;
    case kDisc:
        ++counters_.discReceived;
        // Decided before link_ changes below, as the answer depends on the old state: DM when
        // there was no link to end.
        SendU(kAddrPcCommand, link_ == Link::Up || link_ == Link::Disconnecting ? kUa : kDm, pf);
        if (link_ == Link::Up) counters_.discardedOnReset += static_cast<unsigned>(unacked_.size());
        unacked_.clear();
        link_ = Link::Down;
        StopT1();
        break;
    case kUa:
        ++counters_.uaReceived;
        // Our SABME and DISC carry P = 1, so only a UA with F = 1 is taken as their answer.
        if (link_ == Link::Connecting && pf) {
            Reset();
            link_ = Link::Up;
            StopT1();
        } else if (link_ == Link::Disconnecting && pf) {
            link_ = Link::Down;
            StopT1();
        }
        break;
    case kDm:
        ++counters_.dmReceived;
        // While connecting, a DM without F does not answer our SABME and is ignored.
        if (link_ != Link::Connecting || pf) {
            link_ = Link::Down;
            StopT1();
        }
        break;
    case kFrmr:
        ++counters_.frmrReceived;
        break;
    default:
        ++counters_.malformed;
        break;
    }
}

void X75Peer::OnS(bool command, std::uint8_t kind, std::uint8_t nr, bool pf) {
    if (kind == kRr) ++counters_.rrReceived;
    if (kind == kRnr) ++counters_.rnrReceived;
    if (kind == kRej) ++counters_.rejReceived;
    if (link_ != Link::Up) {
        if (command && pf) SendU(kAddrPcCommand, kDm, true);
        return;
    }
    if (command && pf) ++counters_.pollsReceived;
    // Must come before Rewind, or frames the PC has just acknowledged would be sent again.
    if (!TakeAck(nr)) return;
    pcBusy_ = kind == kRnr;
    // Only a response with F = 1 answers our poll. A REJ without it queues the frames again, but
    // Pump holds them until recovery ends.
    if (!command && pf && recovering_) {
        recovering_ = false;
        retries_ = 0;
        Rewind();
        // Rewind left nothing outstanding; Pump starts T1 anew with the first frame it resends.
        StopT1();
    } else if (kind == kRej) {
        Rewind();
    }
    if (command && pf) SendS(kAddrPcCommand, busy_ ? kRnr : kRr, true, vr_);
}

void X75Peer::OnI(std::span<const std::uint8_t> frame) {
    if (frame.size() < 3) {
        ++counters_.malformed;
        return;
    }
    ++counters_.iReceived;
    if (link_ != Link::Up) return;
    const std::uint8_t ns = static_cast<std::uint8_t>(frame[1] >> 1);
    const std::uint8_t nr = static_cast<std::uint8_t>(frame[2] >> 1);
    const bool p = (frame[2] & 1) != 0;
    // N(R) counts even when the information is refused below, while a bad N(R) discards the whole
    // frame.
    if (!TakeAck(nr)) return;
    // V(R) stays, so the PC has to send this frame again after our RR.
    if (busy_) {
        ++counters_.iWhileBusy;
        SendS(kAddrPcCommand, kRnr, p, vr_);
        return;
    }
    if (ns == vr_) {
        vr_ = Mod(vr_ + 1);
        rejSent_ = false;
        received_.emplace_back(frame.begin() + 3, frame.end());
        if (p) {
            SendS(kAddrPcCommand, kRr, true, vr_);
        } else {
            ackOwed_ = true;
        }
        return;
    }
    ++counters_.outOfSequence;
    // One REJ per gap: the flag clears when the expected frame arrives. A poll still gets its F =
    // 1 answer meanwhile.
    if (!rejSent_) {
        rejSent_ = true;
        ++counters_.rejSent;
        SendS(kAddrPcCommand, kRej, p, vr_);
    } else if (p) {
        SendS(kAddrPcCommand, kRr, true, vr_);
    }
}

void X75Peer::Tick(std::uint64_t nowMs) {
    now_ = nowMs;
    if (t1Due_ && now_ >= *t1Due_) {
        // Cleared first, so T1 stays off unless OnT1 or Pump starts it again. A late tick fires
        // once, however many periods have passed, and the next period counts from nowMs.
        t1Due_.reset();
        OnT1();
        Pump();
    }
}

void X75Peer::OnT1() {
    switch (link_) {
    case Link::Connecting:
        // With 3 retries and T1 at 1000 ms, SABME goes out at 0, 1000, 2000 and 3000, and the link
        // is Down at 4000.
        if (retries_ >= options_.maxRetries) {
            link_ = Link::Down;
            return;
        }
        ++retries_;
        ++counters_.sabmeSent;
        SendU(kAddrPeerCommand, kSabme, true);
        StartT1();
        break;
    case Link::Disconnecting:
        if (retries_ >= options_.maxRetries) {
            link_ = Link::Down;
            return;
        }
        ++retries_;
        SendU(kAddrPeerCommand, kDisc, true);
        StartT1();
        break;
    case Link::Up:
        if (unacked_.empty() && !recovering_) return;
        if (retries_ >= options_.maxRetries) {
            Connect();  // give up on the poll: re-establish
            return;
        }
        // Set back to 0 by an F = 1 answer or a reset, so it counts polls left unanswered in a
        // row.
        ++retries_;
        SendPoll();
        break;
    case Link::Down:
        break;
    }
}

}  // namespace peer
