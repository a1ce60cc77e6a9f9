/*
 * Exercises the runtime directory, the lock and the executable's lock name on the host's own file
 * system. The fixture points XDG_RUNTIME_DIR at a temporary directory before each of its tests and
 * restores the earlier state afterwards, so RuntimeDirectory works below that directory. The lock
 * test passes the path it gets on to TryAcquire.
 */
#include "platform/instance_lock.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/test_temp_dir.h"

namespace kr::platform {
namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) saved_ = old;
    // saved_ is empty both for an unset variable and for an empty one; had_ tells TearDown which
    // of the two to restore.
    had_ = old != nullptr;
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_)
      ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  TestTempDir dir_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(InstanceLockTest, RuntimeDirectoryIsPrivate) {
  Result<std::string> d = RuntimeDirectory();
  ASSERT_TRUE(d.ok()) << d.status().ToString();
  EXPECT_EQ(d.value(), dir_.path() + "/korvel");
  EXPECT_EQ(fs::status(d.value()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(RuntimeDirectory().ok());  // an existing private one is taken
  fs::permissions(d.value(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_FALSE(RuntimeDirectory().ok());  // others may enter it
  // The directory is still empty, so it can be removed to make room for a link of the same name.
  fs::remove(d.value());
  fs::create_symlink(dir_.path(), d.value());
  EXPECT_FALSE(RuntimeDirectory().ok());  // not a directory of its own
}

TEST_F(InstanceLockTest, OneHolderAtATime) {
  std::string dir = RuntimeDirectory().value();
  bool held = false;
  std::string why;
  std::unique_ptr<InstanceLock> first = InstanceLock::TryAcquire(dir, "tamrel-1", &held, &why);
  ASSERT_NE(first, nullptr) << why;
  // flock belongs to the open file description, so a second open conflicts even within one process
  // and the test needs no child process.
  EXPECT_EQ(InstanceLock::TryAcquire(dir, "tamrel-1", &held, &why), nullptr);
  EXPECT_TRUE(held);
  std::unique_ptr<InstanceLock> other = InstanceLock::TryAcquire(dir, "tamrel-2", &held, &why);
  EXPECT_NE(other, nullptr);  // another executable's lock
  first.reset();
  EXPECT_NE(InstanceLock::TryAcquire(dir, "tamrel-1", &held, &why), nullptr);
  for (const char* bad : {"", "../x", ".hidden", "a/b"}) {
    EXPECT_EQ(InstanceLock::TryAcquire(dir, bad, &held, &why), nullptr) << bad;
    EXPECT_FALSE(held);
  }
}

TEST(ExecutableLockName, NamesThisExecutable) {
  std::string name = ExecutableLockName();
  EXPECT_EQ(name, ExecutableLockName());
  EXPECT_EQ(name.rfind("kr_platform_test-", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("kr_platform_test-").size() + 16);
}

}  // namespace
}  // namespace kr::platform
