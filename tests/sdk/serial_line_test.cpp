// The serial line after SetInit: bit rate, frame, flow control and raw mode, read back.
#include "connection/link_state.h"
#include "connection/serial_line.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>

namespace {

// The last four pairs are rates outside the table: an unlisted positive rate such as 14400 and a
// negative one both give B0, the same answer as for 0, so B0 alone does not tell which was asked
// for.
TEST(SerialLine, BitRatesMapToTheirSpeedConstants) {
    const std::pair<int, speed_t> cases[] = {
        {0, B0},           {50, B50},         {75, B75},         {110, B110},
        {134, B134},       {150, B150},       {200, B200},       {300, B300},
        {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
        {576000, B576000}, {921600, B921600}, {14400, B0},       {500000, B0},
        {-9600, B0},       {1, B0},
    };
    for (const auto& [rate, speed] : cases)
        EXPECT_EQ(SpeedForBaudrate(rate), speed) << rate;
}

class SerialLineOpened : public ::testing::Test {
  protected:
    // Opens a kind-1 link and reads the line settings back through the SDK's own descriptor,
    // m_DevPort. The capture has to start before SetInit, which writes to standard output; its
    // return value and text stay in the members for the test to check.
    termios OpenAt(int baudrate) {
        EXPECT_EQ(SetDevname(1, printer.path().c_str(), baudrate), 0);
        testing::internal::CaptureStdout();
        result = SetInit();
        output = testing::internal::GetCapturedStdout();
        termios settings{};
        EXPECT_EQ(tcgetattr(m_DevPort, &settings), 0);
        return settings;
    }
    StandInPrinter printer;
    int result = -1;
    std::string output;
};

TEST_F(SerialLineOpened, HasTheFrameFlowControlAndRawMode) {
    termios settings = OpenAt(9600);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output, "set sucess\n");
    EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(settings.c_cflag & (PARENB | PARODD | CSTOPB));
    EXPECT_TRUE(settings.c_cflag & CRTSCTS);
    EXPECT_TRUE(settings.c_cflag & CLOCAL);
    EXPECT_TRUE(settings.c_cflag & CREAD);
    // Compared whole, not masked, so a leftover input flag such as ICRNL or IXON fails here too.
    EXPECT_EQ(settings.c_iflag, static_cast<tcflag_t>(IGNBRK));
    EXPECT_EQ(settings.c_lflag, 0u);
    // With OPOST off, an LF inside binary data is not expanded to CR LF.
    EXPECT_EQ(settings.c_oflag, 0u);
    // With both values non-zero, a blocking read waits for its first byte, then ends at 60 bytes
    // or after a gap of 0.1 s.
    EXPECT_EQ(settings.c_cc[VMIN], 60);
    EXPECT_EQ(settings.c_cc[VTIME], 1);
    // Writes block: the open's non-blocking flag is gone.
    EXPECT_FALSE(fcntl(m_DevPort, F_GETFL) & O_NONBLOCK);
}

// 14400 is not rounded to 9600 or 19200, and OpenAt still expects SetDevname to accept it.
TEST_F(SerialLineOpened, RateOutsideTheTableSelectsB0) {
    termios settings = OpenAt(14400);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B0));
    EXPECT_EQ(cfgetispeed(&settings), static_cast<speed_t>(B0));
}

TEST_F(SerialLineOpened, SoftwareFlowControlAlsoSelectsTwoStopBits) {
    OpenAt(19200);
    // Success is 1 here and failure 0, unlike SetInit, where 0 is success.
    ASSERT_EQ(setNewOptions(m_DevPort, 19200, 2, 8, kFlowXonXoff, 'N'), 1);
    termios settings{};
    ASSERT_EQ(tcgetattr(m_DevPort, &settings), 0);
    EXPECT_EQ(settings.c_iflag, static_cast<tcflag_t>(IGNBRK | IXON | IXOFF));
    EXPECT_TRUE(settings.c_cflag & CSTOPB);
    EXPECT_FALSE(settings.c_cflag & CRTSCTS);
    // The same open port is set again, so the stop bit and XON/XOFF flags from the call before
    // must be cleared, not just left unset.
    ASSERT_EQ(setNewOptions(m_DevPort, 19200, 2, 8, kFlowNone, 'N'), 1);
    ASSERT_EQ(tcgetattr(m_DevPort, &settings), 0);
    EXPECT_FALSE(settings.c_cflag & (CSTOPB | CRTSCTS));
    EXPECT_FALSE(settings.c_iflag & (IXON | IXOFF | IXANY));
}

TEST(SerialLineFailure, LastApplyFailingReturnsZeroWithoutTheMessage) {
    testing::internal::CaptureStdout();
    // Descriptor -1 makes the termios calls fail with EBADF.
    EXPECT_EQ(setNewOptions(-1, 9600, 2, 8, kFlowRtsCts, 'N'), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
