/*
 * Runs a serial port against pseudo-terminals, so no hardware is needed: the port opens the slave
 * side and the test plays the far end. Most tests open the port, set up the line where bytes
 * matter, and then act from the other side. Arriving data is awaited with Wait before it is read
 * or purged, because reads do not block. Busy ports, a wake from another thread and a closed far
 * end are covered too.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <chrono>
#include <thread>

#include "testing/pty/pty.h"

namespace platform {
namespace {

using testing_pty::LockHolder;
using testing_pty::PtyPair;

TEST(SerialPort, OpensAPseudoTerminalAndMovesBytesBothWays) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    ASSERT_EQ(port.ConfigureLine(19200), 0);
    EXPECT_EQ(port.SetControlLines(true, false), 0);  // a pty has no control lines: not an error

    const std::uint8_t out[] = {0x0F, 0x40, 0x00, 0x0A, 0x0D, 0x10};  // CR/LF pass untouched in raw mode
    ASSERT_EQ(port.Write(out, sizeof out).bytes, sizeof out);
    EXPECT_EQ(pty.Read(sizeof out, 1000), std::vector<std::uint8_t>(out, out + sizeof out));

    // The line has to be raw by now: in its default mode a terminal would map 0x0D to a newline
    // and take 0x03 as an interrupt.
    pty.Write({0x11, 0x0D, 0x13, 0x03});
    SerialPort::Readiness ready = port.Wait(true, false, 1000);
    ASSERT_TRUE(ready.readable);
    std::uint8_t in[16];
    std::size_t got = 0;
    // The four bytes may arrive in pieces. A read with nothing waiting adds 0, and 100 rounds of
    // 10 ms bound the loop to about a second.
    for (int i = 0; i < 100 && got < 4; ++i) {
        got += port.Read(in + got, sizeof in - got).bytes;
        if (got < 4) port.Wait(true, false, 10);
    }
    ASSERT_EQ(got, 4u);
    EXPECT_EQ(in[0], 0x11);  // no XON/XOFF, no CR mapping, no signals
    EXPECT_EQ(in[1], 0x0D);
    EXPECT_EQ(in[2], 0x13);
    EXPECT_EQ(in[3], 0x03);
    EXPECT_EQ(port.Read(in, sizeof in).error, EAGAIN);
}

TEST(SerialPort, TakesAnyRateIncludingOnesWithoutAConstant) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    // 12345 and 250000 have no constant of their own; the driver must still report exactly the
    // rate that was set.
    for (std::uint32_t baud : {9600u, 19200u, 57600u, 12345u, 250000u}) {
        ASSERT_EQ(port.ConfigureLine(baud), 0) << baud;
        std::uint32_t now = 0;
        ASSERT_EQ(port.GetRate(&now), 0);
        EXPECT_EQ(now, baud);
    }
    ASSERT_EQ(port.ConfigureLine(9600), 0);
    EXPECT_EQ(pty.SlaveBaud(), 9600u);
}

TEST(SerialPort, RefusesMissingBusyAndNonTerminalPaths) {
    SerialPort port;
    EXPECT_EQ(port.Open("/nonexistent/ttyX"), ENOENT);
    // This path opens without trouble but is no terminal, so the error comes from the terminal
    // check.
    EXPECT_EQ(port.Open("/dev/null"), ENOTTY);

    PtyPair pty;
    LockHolder other(pty.SlavePath());
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(port.Open(pty.SlavePath()), EBUSY);
    // After three failed opens the object still counts as closed.
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, HoldsTheLockUntilClosed) {
    PtyPair pty;
    SerialPort first, second;
    ASSERT_EQ(first.Open(pty.SlavePath()), 0);
    EXPECT_EQ(second.Open(pty.SlavePath()), EBUSY);
    first.Close();
    // The object that was refused before can be used again once the lock is free.
    EXPECT_EQ(second.Open(pty.SlavePath()), 0);
}

TEST(SerialPort, PurgeDropsWaitingInput) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    ASSERT_EQ(port.ConfigureLine(19200), 0);
    pty.Write({1, 2, 3});
    // Without this wait the purge could run before the bytes arrive, and they would then be read
    // below.
    ASSERT_TRUE(port.Wait(true, false, 1000).readable);
    ASSERT_EQ(port.Purge(), 0);
    std::uint8_t in[4];
    EXPECT_EQ(port.Read(in, sizeof in).error, EAGAIN);
    // Nothing was written, so there is no output to wait for and the time limit is not reached.
    EXPECT_EQ(port.Drain(100), 0);
}

TEST(SerialPort, WakeEndsAWaitOnASilentLine) {
    PtyPair pty;
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    std::thread waker([&] {
        // Gives Wait time to begin. An earlier Wake would also do, since it is remembered.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port.Wake();
    });
    const auto start = std::chrono::steady_clock::now();
    // There is no time limit here, so a lost wake would hang the test.
    SerialPort::Readiness ready = port.Wait(true, false);
    waker.join();
    EXPECT_TRUE(ready.woken);
    EXPECT_FALSE(ready.readable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(SerialPort, AClosedFarEndShowsAsHangupAndReadError) {
    PtyPair pty(false);
    SerialPort port;
    ASSERT_EQ(port.Open(pty.SlavePath()), 0);
    pty.CloseMaster();
    SerialPort::Readiness ready = port.Wait(true, false, 1000);
    EXPECT_TRUE(ready.hangup);
    std::uint8_t in[4];
    SerialPort::IoResult r = port.Read(in, sizeof in);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_NE(r.error, 0);
    // A dead line must be distinguishable from an idle one, or a caller would keep retrying.
    EXPECT_NE(r.error, EAGAIN);
}

TEST(SerialPort, ErrorTextsAreTheSystems) {
    // This is the text of the "C" locale, in which a program starts until it calls setlocale.
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace platform
