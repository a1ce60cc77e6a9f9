/*
 * Runs both programs through their in-process entry points on real files and checks exit status,
 * messages and file contents. The fixture gives each test a fresh directory and a pair of string
 * streams. Those streams gather the output of every call they are passed to, so a test that must
 * look at one call alone uses streams of its own.
 */
#include "tools/kvo_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/kvo_asm.h"

namespace kr::kvo {
namespace {

namespace fs = std::filesystem;

class KvoCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart; SetUp still clears the path first,
    // because an aborted run with the same id may have left files there.
    dir_ = fs::temp_directory_path() /
           ("kvo_cli_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& data) const {
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // a program under test opens it.
    std::ofstream(Path(name), std::ios::binary) << data;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(KvoCliTest, AssemblesAndDisassemblesFiles) {
  Write("prog.kvs", "main:\n  TEXT \"hi\" OUT\n  INT @main JMP\n  end\n");
  ASSERT_EQ(RunKvoasm({Path("prog.kvs"), "-o", Path("prog.kvo")}, out_, err_), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  std::string overlay = Read("prog.kvo");
  std::vector<std::uint8_t> expected = Assemble(Read("prog.kvs")).bytes;
  EXPECT_EQ(overlay, std::string(expected.begin(), expected.end()));

  ASSERT_EQ(RunKvodis({Path("prog.kvo")}, out_, err_), 0);
  EXPECT_EQ(err_.str(), "");
  // kvoasm printed nothing to out_ before, so out_ holds exactly the kvodis listing and can serve
  // as a source file.
  Write("again.kvs", out_.str());
  ASSERT_EQ(RunKvoasm({Path("again.kvs")}, out_, err_), 0) << err_.str();
  EXPECT_EQ(Read("again.KVO"), overlay);  // default output name
}

TEST_F(KvoCliTest, ErrorsLeaveTheOutputAsItWas) {
  Write("bad.kvs", "INT 1 OUT\nFOO\nINT @nowhere JMP\n");
  Write("out.kvo", "previous");
  EXPECT_EQ(RunKvoasm({Path("bad.kvs"), "-o", Path("out.kvo")}, out_, err_), 1);
  EXPECT_EQ(err_.str(), Path("bad.kvs") + ":2: unknown mnemonic 'FOO'\n" + Path("bad.kvs") +
                            ":3: undefined label 'nowhere'\n");
  EXPECT_EQ(Read("out.kvo"), "previous");
  // Just bad.kvs and out.kvo: a temporary output file left behind would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

  std::ostringstream err2;
  EXPECT_EQ(RunKvoasm({Path("missing.kvs"), "-o", Path("x.kvo")}, out_, err2), 1);
  EXPECT_NE(err2.str().find("missing.kvs: cannot read"), std::string::npos) << err2.str();
  EXPECT_FALSE(fs::exists(Path("x.kvo")));

  std::ostringstream err3;
  EXPECT_EQ(RunKvoasm({Path("bad.kvs"), "-o", Path("no/such/dir/x.kvo")}, out_, err3), 1);
}

TEST_F(KvoCliTest, KvodisReportsUnreadableAndDamagedInput) {
  EXPECT_EQ(RunKvodis({Path("missing.kvo")}, out_, err_), 1);
  EXPECT_NE(err_.str().find("missing.kvo: cannot read"), std::string::npos) << err_.str();
  EXPECT_EQ(RunKvodis({dir_.string()}, out_, err_), 1);

  std::ostringstream out, err;
  // Three bytes cannot hold a header, so the raw form is the only one possible; its listing must
  // still assemble back to the same three bytes.
  Write("short.kvo", std::string("\x18\xfc\x01", 3));
  ASSERT_EQ(RunKvodis({Path("short.kvo")}, out, err), 0);
  EXPECT_NE(err.str().find("printed in raw form; the file has 3 bytes, fewer than the 32"),
            std::string::npos)
      << err.str();
  AsmResult again = Assemble(out.str());
  EXPECT_EQ(std::string(again.bytes.begin(), again.bytes.end()), Read("short.kvo"));
}

TEST_F(KvoCliTest, HelpAndUsage) {
  EXPECT_EQ(RunKvoasm({"--help"}, out_, err_), 0);
  EXPECT_EQ(RunKvodis({"--help"}, out_, err_), 0);
  EXPECT_NE(out_.str().find("usage: kvoasm SOURCE [-o OVERLAY]"), std::string::npos);
  EXPECT_NE(out_.str().find("usage: kvodis OVERLAY"), std::string::npos);
  // None of the files named below exist. Status 2 rather than 1 therefore also shows that the
  // arguments are checked before anything is opened.
  EXPECT_EQ(RunKvoasm({}, out_, err_), 2);
  EXPECT_EQ(RunKvoasm({"a.kvs", "-o"}, out_, err_), 2);
  EXPECT_EQ(RunKvoasm({"a.kvs", "--bogus"}, out_, err_), 2);
  EXPECT_EQ(RunKvoasm({"-"}, out_, err_), 2);  // standard input needs -o
  EXPECT_EQ(RunKvodis({}, out_, err_), 2);
  EXPECT_EQ(RunKvodis({"a.kvo", "b.kvo"}, out_, err_), 2);
}

}  // namespace
}  // namespace kr::kvo
