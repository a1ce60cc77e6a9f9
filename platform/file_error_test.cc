/*
 * Checks the errno translation in two parts: a table pairs host errors with run-time numbers, and
 * a second test looks at the message text.
 */
#include "platform/file_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace kr::platform {
namespace {

TEST(FileErrorTest, MapsErrnoToRunTimeNumbers) {
  struct Case {
    int error_number;
    int code;
  };
  const Case kCases[] = {
      {ENOENT, 79}, {ENOTDIR, 79}, {EMFILE, 38},       {ENFILE, 38}, {EACCES, 29},
      {EBUSY, 29},  {ETXTBSY, 29}, {ENAMETOOLONG, 84}, {EIO, 10},    {EEXIST, 10},
      {EISDIR, 10}, {ENOSPC, 10},  {EPERM, 10},
  };
  for (const Case& c : kCases) {
    Status s = ErrorFromErrno("open X", c.error_number);
    EXPECT_EQ(s.code(), c.code) << c.error_number;
  }
}

TEST(FileErrorTest, KeepsContextAndHostText) {
  Status s = ErrorFromErrno("open /data/x.dbf", ENOENT);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(s.context().rfind("open /data/x.dbf: ", 0), 0u) << s.context();
  // The host's wording varies, so only its presence is checked.
  EXPECT_GT(s.context().size(), std::string("open /data/x.dbf: ").size());
}

}  // namespace
}  // namespace kr::platform
