/*
 * Checks the mapping of errno to Win32 codes, the system message texts and the message box hook.
 * The last-error value links the first two: SetLastErrorFromErrno and the failing calls store it,
 * and GetLastError reads it back. Message boxes go to the innermost live recorder, or to stderr
 * when there is none.
 */
#include "platform/winerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/msgbox.h"

namespace {

TEST(LastError, MapsErrnoToWin32Codes) {
  struct Case {
    int err;
    uint32_t code;
  } cases[] = {
      {0, plat::ERROR_SUCCESS},           {ENOENT, plat::ERROR_FILE_NOT_FOUND},
      {ENOTDIR, plat::ERROR_PATH_NOT_FOUND}, {EACCES, plat::ERROR_ACCESS_DENIED},
      {EPERM, plat::ERROR_ACCESS_DENIED},  {EBADF, plat::ERROR_INVALID_HANDLE},
      {ENOMEM, plat::ERROR_NOT_ENOUGH_MEMORY}, {EROFS, plat::ERROR_WRITE_PROTECT},
      {EEXIST, plat::ERROR_FILE_EXISTS},   {EINVAL, plat::ERROR_INVALID_PARAMETER},
      {ENOSPC, plat::ERROR_DISK_FULL},     {ENAMETOOLONG, plat::ERROR_FILENAME_EXCED_RANGE},
      {EDOM, plat::ERROR_GEN_FAILURE},
  };
  // Two errnos may share one code, as EACCES and EPERM do, and EDOM stands for the values without
  // a code of their own, which become ERROR_GEN_FAILURE.
  for (const Case& c : cases) {
    plat::SetLastErrorFromErrno(c.err);
    EXPECT_EQ(plat::GetLastError(), c.code) << std::strerror(c.err);
  }
  plat::SetLastError(1234);
  EXPECT_EQ(plat::GetLastError(), 1234u);
}

TEST(FormatMessage, AllocatesTheSystemTextOfACode) {
  for (uint32_t code : {2u, 3u, 5u, 6u, 13u, 19u}) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is really the address of a char*, hence the cast.
    // The call stores its own allocation there, and the caller must release it with LocalFree.
    uint32_t n = plat::FormatMessageA(
        plat::FORMAT_MESSAGE_ALLOCATE_BUFFER | plat::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr) << code;
    EXPECT_EQ(n, std::strlen(text));
    EXPECT_GT(n, 0u);
    plat::LocalFree(text);
  }
  // Starts out non-null so that the check below proves the failing call cleared the pointer.
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(plat::FormatMessageA(0x1100, nullptr, 99999, 0, reinterpret_cast<char*>(&text), 0,
                                 nullptr),
            0u);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_MR_MID_NOT_FOUND);
}

TEST(FormatMessage, CopiesIntoACallerBufferWhenItFits) {
  char buf[64];
  uint32_t n = plat::FormatMessageA(plat::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, buf,
                                    sizeof buf, nullptr);
  EXPECT_EQ(std::string(buf), plat::SystemMessageText(2));
  EXPECT_EQ(n, std::strlen(buf));
  char small[4];
  // A text that does not fit gives 0 and an error, not a shortened copy.
  EXPECT_EQ(plat::FormatMessageA(plat::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, small,
                                 sizeof small, nullptr),
            0u);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_INSUFFICIENT_BUFFER);
}

TEST(MessageBox, RecorderSeesBoxesAndRestoresTheHook) {
  {
    plat::MessageBoxRecorder outer(plat::IDNO);
    {
      plat::MessageBoxRecorder inner(plat::IDYES);
      EXPECT_EQ(plat::MessageBoxA(nullptr, "text", "caption", plat::MB_ICONERROR), plat::IDYES);
      ASSERT_EQ(inner.boxes().size(), 1u);
      EXPECT_EQ(inner.boxes()[0].text, "text");
      EXPECT_EQ(inner.boxes()[0].caption, "caption");
      EXPECT_EQ(inner.boxes()[0].type, plat::MB_ICONERROR);
    }
    // The inner recorder is gone, so the outer one answers again. It holds this box alone, as the
    // earlier one was not passed on to it, and the null text is recorded as an empty string.
    EXPECT_EQ(plat::MessageBoxA(nullptr, nullptr, nullptr, 0), plat::IDNO);
    ASSERT_EQ(outer.boxes().size(), 1u);
    EXPECT_EQ(outer.boxes()[0].text, "");
  }
  // Capturing has to begin before the call. With no recorder left, the box is printed as caption,
  // colon, text and answered with IDOK.
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::MessageBoxA(nullptr, "t", "c", 0), plat::IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "c: t\n");
}

}  // namespace
