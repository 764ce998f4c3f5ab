/*
 * Checks that a UniqueFd closes its descriptor once across moves, Release, Reset, assignment and
 * Close. The cases use real descriptors on /dev/null and ask the kernel whether a number is still
 * open, so they see the close itself and not only the wrapper's record.
 */
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

// F_GETFD only reads the descriptor's flags: it fails on a closed number and changes nothing on an
// open one.
bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int NewDescriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesItsDescriptorOnceWhenItsLastOwnerGoes) {
    const int fd = NewDescriptor();
    ASSERT_GE(fd, 0);
    {
        platform::UniqueFd first(fd);
        platform::UniqueFd second(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(second.Get(), fd);
        platform::UniqueFd third;
        third = std::move(second);
        EXPECT_TRUE(IsOpenDescriptor(fd));
    }
    EXPECT_FALSE(IsOpenDescriptor(fd));
}

TEST(UniqueFd, ReleaseHandsTheDescriptorBackOpen) {
    platform::UniqueFd owner(NewDescriptor());
    const int fd = owner.Release();
    EXPECT_FALSE(owner.IsOpen());
    EXPECT_TRUE(IsOpenDescriptor(fd));
    ::close(fd);
}

TEST(UniqueFd, ResetAndAssignmentCloseTheOldDescriptor) {
    const int first = NewDescriptor();
    const int second = NewDescriptor();
    platform::UniqueFd owner(first);
    owner.Reset(second);
    EXPECT_FALSE(IsOpenDescriptor(first));
    EXPECT_EQ(owner.Get(), second);
    // The new descriptor is opened while second is still open, so it cannot reuse second's number
    // and spoil the next check.
    owner = platform::UniqueFd(NewDescriptor());
    EXPECT_FALSE(IsOpenDescriptor(second));
    owner.Reset();
    EXPECT_FALSE(owner.IsOpen());
}

TEST(UniqueFd, CloseReportsWhatCloseSaidAndLeavesNothingToCloseAgain) {
    const int fd = NewDescriptor();
    platform::UniqueFd owner(fd);
    EXPECT_EQ(owner.Close(), 0);
    EXPECT_FALSE(IsOpenDescriptor(fd));
    EXPECT_EQ(owner.Close(), 0);  // nothing open: nothing closed twice
}

}  // namespace
