// The core's pure rules: the program folder, and the messages of the errors (format, default,
// limit).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "dx/core/error.h"
#include "dx/shell/folder.h"

namespace dx {
namespace {

TEST(ProgramFolder, BuildFoldersAreDroppedOnce) {
  // Pairs of program path and expected folder. One last folder called Release or Debug, in upper
  // or lower case, is dropped, so Debug/Release loses just Release. The whole name has to match,
  // which is why MyRelease stays.
  const std::pair<const char*, const char*> cases[] = {
      {"/x/Game/Release/vardelin", "/x/Game"},
      {"/x/Game/release/vardelin", "/x/Game"},
      {"/x/Game/RELEASE/vardelin", "/x/Game"},
      {"/x/Game/Debug/vardelin", "/x/Game"},
      {"/x/Game/Debug/Release/vardelin", "/x/Game/Debug"},
      {"/x/Game/vardelin", "/x/Game"},
      {"/x/MyRelease/vardelin", "/x/MyRelease"},
      {"/vardelin", "/"},
      {"/Debug/vardelin", "/Debug"},  // not longer than the ending itself
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(dxprogramfolder(path), folder) << path;
}

// ---- message formatting ----

std::string format(const char* f, ...) {
  // dxformatmessage takes a va_list, so this wrapper lets the tests pass plain arguments. The
  // result is kept in s because va_end must run before the return.
  va_list args;
  va_start(args, f);
  std::string s = dxformatmessage(f, args);
  va_end(args);
  return s;
}

TEST(Message, FormatDefaultAndLimit) {
  EXPECT_EQ(format(nullptr), "Application Error.");
  EXPECT_EQ(format("\"%s\" を読めません。", "MIDI_1"), "\"MIDI_1\" を読めません。");
  const std::string ascii(2000, 'a');
  EXPECT_EQ(format("%s", ascii.c_str()).size(), 999u);
  // Three-byte characters: 999 bytes would end inside the 334th; it is dropped whole.
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "色";
  const std::string cut = format("%s", wide.c_str());
  // 400 characters make 1200 bytes; 333 of them fill the 999-byte limit exactly.
  EXPECT_EQ(cut.size(), 999u);
  // The leading x shifts the boundaries: 1 + 332 * 3 = 997, and one more character would need 1000
  // bytes.
  EXPECT_EQ(format("x%s", wide.c_str()).size(), 997u);
}

TEST(Message, CutsEndOnACharacterBoundary) {
  // 'a', then a two-, a three- and a four-byte character: 10 bytes.
  const char text[] = "a\xC3\xA9\xE8\x89\xB2\xF0\x9F\x8E\xB5";
  // Pairs of limit and bytes kept. Characters end at bytes 1, 3, 6 and 10, so limit 9 falls inside
  // the four-byte one and goes back to 6.
  const std::pair<size_t, size_t> cases[] = {
      {10, 10}, {9, 6}, {7, 6}, {6, 6}, {5, 3}, {4, 3}, {3, 3}, {2, 1}, {1, 1}, {0, 0},
  };
  for (const auto& [limit, kept] : cases) EXPECT_EQ(dxutf8cut(text, 10, limit), kept) << limit;
  EXPECT_EQ(dxutf8cut(text, 3, 100), 3u);  // short text is kept whole
}

// ---- the platform's hooks ----

int teardowns = 0;
// The hooks are lambdas without captures, so they record into variables at namespace scope, which
// SetUp resets for each test.
std::string boxed;

class ErrorHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teardowns = 0;
    boxed.clear();
    dxseterrorhooks(ErrorHooks{[] { ++teardowns; }, [](const std::string& m) { boxed = m; }});
  }
  void TearDown() override {
    // Hooks and a requested exit outlast the test that set them; both are cleared so that the next
    // test starts without them.
    dxseterrorhooks(ErrorHooks{});
    dxclearending();
  }
};

TEST_F(ErrorHooksTest, ExitTearsDownThenUnwindsWithTheStatus) {
  // dxexit leaves by an exception and does not end the process, so the status can still be read
  // afterwards.
  EXPECT_THROW(dxexit(3), dx_terminate_exception);
  EXPECT_EQ(teardowns, 1);
  EXPECT_TRUE(dxexitrequested());
  EXPECT_EQ(dxexitcode(), 3);
  EXPECT_TRUE(boxed.empty());
}

TEST_F(ErrorHooksTest, AnErrorOnlyKeepsItsMessageUntilTheLastChance) {
  EXPECT_THROW(dxerror("%d の色", 7), dx_runtime_error);
  EXPECT_EQ(dxpendingmessage(), "7 の色");
  EXPECT_EQ(teardowns, 0);
  EXPECT_TRUE(boxed.empty());
}

TEST(ErrorHooksFatal, FatalTearsDownThenShowsTheBoxAndEndsWithOne) {
  // The threadsafe style runs the test program afresh for the child process, instead of going on
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        dxseterrorhooks(
            ErrorHooks{[] { std::fputs("torn down\n", stderr); },
                       [](const std::string& m) { std::fprintf(stderr, "box: %s\n", m.c_str()); }});
        dxfatal("%s", "終わり");
      },
      ::testing::ExitedWithCode(1), "torn down.*: 終わり.*box: 終わり");
}

TEST(ErrorHooksNone, WithoutHooksTheStandardErrorLineIsAllThatIsShown) {
  dxseterrorhooks(ErrorHooks{});
  ::testing::internal::CaptureStderr();
  dxshowerror("見える");
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The search starts at the colon, so whatever stands before it on the line is left open.
  EXPECT_NE(said.find(": 見える\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace dx
