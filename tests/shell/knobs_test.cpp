// The environment settings' values: switches and depths.
#include "dx/shell/knobs.h"

#include <gtest/gtest.h>

#include <tuple>

namespace dx {
namespace {

// Checks how the text of a setting becomes a value. Both readers take null and empty text as not
// set, and report anything not spelled exactly as listed instead of guessing; only the words of a
// switch may vary in case.
TEST(Knobs, ASwitchIsOneOrZeroYesOrNoTrueOrFalse) {
  const std::tuple<const char*, KnobSwitch> cases[] = {
      {nullptr, KnobSwitch::unset}, {"", KnobSwitch::unset},     {"1", KnobSwitch::on},
      {"yes", KnobSwitch::on},      {"TRUE", KnobSwitch::on},    {"Yes", KnobSwitch::on},
      {"0", KnobSwitch::off},       {"no", KnobSwitch::off},     {"False", KnobSwitch::off},
      {"2", KnobSwitch::invalid},   {"on", KnobSwitch::invalid}, {"y", KnobSwitch::invalid},
      {" 1", KnobSwitch::invalid},  {"1 ", KnobSwitch::invalid}, {"yes!", KnobSwitch::invalid},
      {"01", KnobSwitch::invalid},
  };
  for (const auto& [text, meaning] : cases)
    EXPECT_EQ(dxreadswitch(text), meaning) << (text ? text : "(unset)");
}

TEST(Knobs, ADepthIsOneOfTheListedOnesWrittenExactly) {
  // 0 stands for not set and -1 for a bad value, so the text "0" must give -1 to stay apart from
  // an empty setting.
  const std::tuple<const char*, int> cases[] = {
      {nullptr, 0},
      {"", 0},
      {"8", 8},
      {"15", 15},
      {"16", 16},
      {"24", 24},
      {"32", 32},
      {"16abc", -1},
      {"016", -1},
      {"+16", -1},
      {"16 ", -1},
      {"4", -1},
      {"64", -1},
      {"0", -1},
      {"-8", -1},
      {"1e1", -1},
      {"99999999999999999999", -1},
  };
  for (const auto& [text, depth] : cases)
    EXPECT_EQ(dxreaddepth(text), depth) << (text ? text : "(unset)");
}

}  // namespace
}  // namespace dx
