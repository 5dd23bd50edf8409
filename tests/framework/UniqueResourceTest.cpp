/*
 * Checks that unique_handle closes its handle exactly once, whether ownership moves by
 * construction, is replaced by assignment or is given up by release. Also checks that unique_hfile
 * counts INVALID_HANDLE_VALUE as empty.
 */
#include "framework/UniqueResource.h"

#include <gtest/gtest.h>

namespace
{
// GetHandleInformation fails on a closed handle, so false here means the wrapper has closed it.
bool IsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != FALSE;
}

// A manual-reset, unsignalled, unnamed event serves only as a cheap kernel handle to own.
HANDLE NewEvent()
{
    return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}
} // namespace

TEST(UniqueResource, ClosesOnceWhateverPathOwnershipTakes)
{
    HANDLE moved = NewEvent();
    HANDLE replaced = NewEvent();
    HANDLE released = NewEvent();
    {
        unique_handle first(moved);
        unique_handle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), moved);

        unique_handle other(replaced);
        other = std::move(second);
        EXPECT_FALSE(IsOpen(replaced)) << "assignment releases what the target held";
        EXPECT_TRUE(IsOpen(moved));

        unique_handle handedOn(released);
        EXPECT_EQ(handedOn.release(), released);
        EXPECT_FALSE(handedOn);
    }
    // At scope end moved is closed, through other; replaced was already closed by the assignment.
    EXPECT_FALSE(IsOpen(moved));
    EXPECT_TRUE(IsOpen(released)) << "a released handle belongs to the caller";
    ::CloseHandle(released);
}

TEST(UniqueResource, FileOwnerTreatsInvalidHandleValueAsEmpty)
{
    unique_hfile missing(::CreateFileW(L"Z:\\no\\such\\file", GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.get(), INVALID_HANDLE_VALUE);
}
