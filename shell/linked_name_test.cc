/*
 * Checks that a program with the shipped marker reports no link and an empty name, and that the
 * overlay path comes out right for a table of names and directories.
 */
#include "shell/linked_name.h"

#include <gtest/gtest.h>

namespace kr::shell {
namespace {

TEST(LinkedName, ShippedProgramIsNotLinked) {
  EXPECT_FALSE(IsLinked());
  EXPECT_EQ(LinkedName(), "");
}

TEST(LinkedName, OverlayPath) {
  struct Case {
    const char* name;
    const char* dir;
    const char* want;
  } cases[] = {
      {"orders", "", "ORDERS.KVO"},
      {"ORDERS.KVO", "", "ORDERS.KVO"},
      {"orders.ovl", "", "ORDERS.OVL"},
      {"orders", "/opt/app", "/opt/app/ORDERS.KVO"},
      {"orders", "/opt/app/", "/opt/app/ORDERS.KVO"},
      {"orders", "C:\\APPS\\", "C:\\APPS\\ORDERS.KVO"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinkedOverlayPath(c.name, c.dir), c.want) << c.name << " in " << c.dir;
}

}  // namespace
}  // namespace kr::shell
