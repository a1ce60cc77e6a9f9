// Test-only program for the index interoperability tests: writes an index
// from pairs read on standard input, or prints an index's entries and answers
// searches so another reader's view can be compared.
//   ndx_interop_tool write DIR NAME TYPE HOW [unique] [run-bytes]
//     TYPE: "char:LEN" or "num". HOW:
//       bulk    lines "RECORD<TAB>KEY", built in one pass (run-bytes, when
//               given, makes the build spill runs of that many key bytes);
//       insert  lines "+<TAB>RECORD<TAB>KEY" or "-<TAB>RECORD<TAB>KEY",
//               inserted and deleted one at a time.
//   ndx_interop_tool dump DIR NAME
//     prints "RECORD<TAB>KEY" per entry in key order; walks backward too and
//     fails (exit 3) when the two walks differ.
//   ndx_interop_tool seek DIR NAME [exact]
//     reads one search value a line and prints "CODE<TAB>RECORD<TAB>KEY", the
//     key being the one the index is positioned on ("" when none).
// Character keys are printed as stored, blanks included; numeric keys and
// values as %.17g.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "db/file_table.h"
#include "db/ndx_build.h"
#include "db/ndx_tree.h"
#include "platform/posix_file_system.h"

namespace {

using kr::db::NdxKeyType;
using kr::db::NdxTree;

int Fail(const char* what, const kr::Status& s) {
  std::fprintf(stderr, "%s: %s\n", what, s.ToString().c_str());
  return 1;
}

// Splits a line at its first `fields - 1` tabs.
bool Split(const std::string& line, int fields, std::vector<std::string>& out) {
  out.clear();
  std::size_t at = 0;
  for (int i = 0; i + 1 < fields; ++i) {
    std::size_t tab = line.find('\t', at);
    if (tab == std::string::npos) return false;
    out.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  out.push_back(line.substr(at));
  return true;
}

std::string KeyOf(const NdxTree& t, const std::string& text) {
  if (t.header().key_type == NdxKeyType::kNumeric) {
    return kr::db::NumericKey(std::strtod(text.c_str(), nullptr));
  }
  return text;
}

std::string Printed(const NdxTree& t, const std::string& key) {
  if (t.header().key_type != NdxKeyType::kNumeric || key.size() != 8) return key;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", kr::db::NumericKeyValue(key));
  return buf;
}

int Write(kr::db::FileTable& files, int argc, char** argv) {
  if (argc < 6) return 2;
  std::string type = argv[4], how = argv[5];
  kr::db::NdxCreateOptions o;
  if (type == "num") {
    o.key_type = NdxKeyType::kNumeric;
    o.key_length = kr::db::kNdxNumericKeyLength;
    o.key_text = "AMOUNT";
  } else if (type.rfind("char:", 0) == 0) {
    o.key_length = std::atoi(type.c_str() + 5);
    o.key_text = "NAME";
  } else {
    return 2;
  }
  std::size_t run_bytes = 0;
  for (int i = 6; i < argc; ++i) {
    if (std::string(argv[i]) == "unique") {
      o.unique = true;
    } else {
      run_bytes = std::strtoul(argv[i], nullptr, 10);
    }
  }
  auto created = NdxTree::Create(files, argv[3], o);
  if (!created.ok()) return Fail("create", created.status());
  NdxTree& t = *created.value();
  std::string line;
  std::vector<std::string> f;
  kr::Status s;
  if (how == "bulk") {
    std::vector<std::pair<std::string, std::uint32_t>> pairs;
    while (std::getline(std::cin, line)) {
      if (!Split(line, 2, f)) return 2;
      pairs.emplace_back(KeyOf(t, f[1]), static_cast<std::uint32_t>(std::stoul(f[0])));
    }
    std::size_t next = 0;
    kr::db::NdxBuildOptions bo;
    if (run_bytes > 0) bo.run_bytes = run_bytes;
    s = kr::db::NdxBuild(
        t.file(),
        [&](std::string& key, std::uint32_t& record) -> kr::Result<bool> {
          if (next == pairs.size()) return false;
          key = pairs[next].first;
          record = pairs[next].second;
          ++next;
          return true;
        },
        bo);
    if (!s.ok()) return Fail("build", s);
  } else if (how == "insert") {
    while (std::getline(std::cin, line)) {
      if (!Split(line, 3, f)) return 2;
      std::uint32_t record = static_cast<std::uint32_t>(std::stoul(f[1]));
      std::string key = KeyOf(t, f[2]);
      if (f[0] == "+") {
        auto r = t.Insert(key, record);
        if (!r.ok()) return Fail("insert", r.status());
      } else {
        s = t.Delete(key, record);
        if (!s.ok()) return Fail("delete", s);
      }
    }
  } else {
    return 2;
  }
  s = t.Close();
  return s.ok() ? 0 : Fail("close", s);
}

int Dump(NdxTree& t) {
  std::vector<std::pair<std::string, std::uint32_t>> forward, backward;
  auto r = t.First();
  for (; r.ok(); r = t.Next()) forward.emplace_back(t.current_key(), r.value());
  if (r.status().code() != 39 && !(forward.empty() && r.status().code() == 85)) {
    return Fail("forward walk", r.status());
  }
  r = t.Last();
  for (; r.ok(); r = t.Prior()) backward.emplace_back(t.current_key(), r.value());
  if (r.status().code() != 40 && !(backward.empty() && r.status().code() == 85)) {
    return Fail("backward walk", r.status());
  }
  if (std::vector(backward.rbegin(), backward.rend()) != forward) {
    std::fprintf(stderr, "the backward walk differs from the forward walk\n");
    return 3;
  }
  for (const auto& [key, record] : forward) {
    std::printf("%u\t%s\n", record, Printed(t, key).c_str());
  }
  return 0;
}

int Seek(NdxTree& t, bool exact) {
  std::string line;
  while (std::getline(std::cin, line)) {
    auto r = t.Search(KeyOf(t, line), exact);
    if (!r.ok()) return Fail("search", r.status());
    std::string key = t.on_key() ? Printed(t, t.current_key()) : "";
    std::printf("%d\t%u\t%s\n", r.value().code, r.value().record, key.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: ndx_interop_tool write DIR NAME TYPE HOW [unique] [run-bytes]"
                 " | dump DIR NAME | seek DIR NAME [exact]\n");
    return 2;
  }
  kr::platform::PosixFileSystem fs;
  kr::db::FileTable files(fs);
  files.Build(12);
  files.paths().SetDriveRoot('D', argv[2]);
  (void)files.paths().SetCurrentDrive('D');
  files.set_current_drive("D:");
  std::string mode = argv[1];
  if (mode == "write") return Write(files, argc, argv);
  auto opened = NdxTree::Open(files, argv[3], kr::db::kModeRead);
  if (!opened.ok()) return Fail("open", opened.status());
  int rc = 2;
  if (mode == "dump") rc = Dump(*opened.value());
  if (mode == "seek") rc = Seek(*opened.value(), argc > 4 && std::string(argv[4]) == "exact");
  kr::Status s = opened.value()->Close();
  return rc != 0 ? rc : (s.ok() ? 0 : Fail("close", s));
}
