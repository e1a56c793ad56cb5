// The test scripts' text form and the mistakes it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dx/shell/testmode.h"

namespace dx {
namespace {

// Feeds script text to dxparsescript and checks both outcomes: good text yields events in line
// order, and bad text returns false with an error that names the offending line.
TEST(Script, TextForm) {
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(dxparsescript(
      "# a floor\n100 keydown 0xCB\n116 keyup 203\n\n200 move 320 240 # centre\n"
      "210 down left\n220 up right\n230 wheel -120\n300 focuslost\n350 expose\n400 close\n",
      events, &error))
      << error;
  // Ten lines of text give nine events, because the comment line and the blank line add none. The
  // assert stops the test here, so a short vector is never indexed below.
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[0].at, 100u);
  EXPECT_EQ(events[0].kind, ScriptKind::keydown);
  EXPECT_EQ(events[0].code, 0xCB);
  // Key codes may be hex or decimal: 0xCB and 203 are the same key.
  EXPECT_EQ(events[1].code, 203);
  EXPECT_EQ(events[2].kind, ScriptKind::mousemove);
  EXPECT_EQ(events[2].x, 320);
  EXPECT_EQ(events[2].y, 240);
  // Buttons become numbers in code, left 1 and right 3; the wheel's signed delta shares that
  // field.
  EXPECT_EQ(events[3].code, 1);
  EXPECT_EQ(events[4].kind, ScriptKind::buttonup);
  EXPECT_EQ(events[4].code, 3);
  EXPECT_EQ(events[5].code, -120);
  EXPECT_EQ(events[6].kind, ScriptKind::focuslost);
  EXPECT_EQ(events[7].kind, ScriptKind::expose);
  EXPECT_EQ(events[8].kind, ScriptKind::close);
}

TEST(Script, MistakesNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"10 jump", "line 1"},
      {"x keydown 1", "line 1"},
      {"1 close\n10 keydown 300", "line 2"},
      {"10 keydown", "line 1"},
      {"10 move 5", "line 1"},
      {"10 down sideways", "line 1"},
      {"20 close\n10 close", "line 2"},
      {"10 close now", "line 1"},
      {"-5 close", "line 1"},
  };
  for (const auto& [text, where] : cases) {
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(dxparsescript(text, events, &error)) << text;
    EXPECT_NE(error.find(where), std::string::npos) << text << ": " << error;
  }
}

}  // namespace
}  // namespace dx
