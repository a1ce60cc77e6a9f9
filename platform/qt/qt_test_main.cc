// The Qt tests' main: one headless Qt session for the whole run, started
// before the first test (not while the tests are only listed).
#include <gtest/gtest.h>

#include <memory>

#include "platform/qt/session.h"

namespace {

class QtSessionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kr::qt::SessionOptions options;
    options.headless = true;
    auto s = kr::qt::Session::Start(options);
    ASSERT_TRUE(s.ok()) << s.status().ToString();
    session_ = std::move(s.value());
  }
  void TearDown() override { session_.reset(); }

 private:
  std::unique_ptr<kr::qt::Session> session_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new QtSessionEnvironment);
  return RUN_ALL_TESTS();
}
