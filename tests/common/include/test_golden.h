// Digests of named results checked against a stored list, one "name TAB
// digest" line each. With NESK_WRITE_GOLDEN set in the environment the list
// is written from what the code gives now, and the test is skipped.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace nesk::testing_golden {

inline void ExpectAsAccepted(const std::map<std::string, std::string>& got, const std::string& path) {
  if (std::getenv("NESK_WRITE_GOLDEN")) {
    std::ofstream f(path, std::ios::binary);
    for (const auto& [name, digest] : got) f << name << '\t' << digest << '\n';
    GTEST_SKIP() << "written " << path;
  }
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << path;
  std::map<std::string, std::string> want;
  for (std::string line; std::getline(f, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) want[line.substr(0, tab)] = line.substr(tab + 1);
  }
  ASSERT_EQ(want.size(), got.size());
  for (const auto& [name, digest] : want) {
    const auto it = got.find(name);
    ASSERT_NE(it, got.end()) << name;
    EXPECT_EQ(it->second, digest) << name;
  }
}

}  // namespace nesk::testing_golden
