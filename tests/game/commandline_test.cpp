// Splitting the command line, and joining arguments so that the split gives them back.
#include "game/commandline.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Args expected;
};

TEST(SplitCommandLine, QuotesBlanksAndEmptyArguments) {
  const SplitCase cases[] = {
      {"prog", {"prog"}},
      {"prog set.flr", {"prog", "set.flr"}},
      {"prog    set.flr", {"prog", "set.flr"}},    // repeated blanks count as one
      {"prog set.flr   ", {"prog", "set.flr"}},    // trailing blanks: no empty argument
      {"prog\tset.flr\r\n", {"prog", "set.flr"}},  // every blank kind
      {"\"/my games/vardelin\" \"my set.flr\"", {"/my games/vardelin", "my set.flr"}},
      {"prog \"\"", {"prog", ""}},  // a pair of quotes alone
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog \"a\"\"b\"", {"prog", "a\"b"}},  // doubled quote inside quotes
      {"prog \"\"\"\"", {"prog", "\""}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},  // quotes in the middle group too
      {"prog a\"\"b", {"prog", "ab"}},        // outside quotes: two flips
      {"prog C:\\sets\\hard.flr", {"prog", "C:\\sets\\hard.flr"}},  // backslashes are plain
      {"prog \"open", {"prog", "open"}},                            // unterminated quote
      {"prog \"open end \"", {"prog", "open end "}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.expected) << c.line;
}

TEST(SplitCommandLine, UnterminatedQuoteEndingInABlankKeepsItsArgument) {
  EXPECT_EQ(splitCommandLine("prog \"a "), (Args{"prog", "a "}));
}

TEST(JoinCommandLine, RoundTripsAwkwardArguments) {
  const Args cases[] = {
      {"/usr/games/vardelin"},
      {"/usr/games/vardelin", "set.flr"},
      {"/opt/my games/vardelin", "my set.flr"},
      {"prog", ""},
      {"prog", "", ""},
      {"prog", "\""},
      {"prog", "say \"hi\""},
      {"prog", "ends with quote\""},
      {"prog", "\"\"\""},
      {"prog", "tab\there", "line\nfeed", " lead", "trail "},
      {"prog", "back\\slash\\"},
  };
  for (const Args& arguments : cases) {
    std::string line = joinCommandLine(arguments);
    EXPECT_EQ(splitCommandLine(line), arguments) << line;
  }
}

TEST(JoinCommandLine, PlainArgumentsStayUnquoted) {
  EXPECT_EQ(joinCommandLine({"prog", "a.flr"}), "prog a.flr");
  EXPECT_EQ(joinCommandLine({"prog", "a b", ""}), "prog \"a b\" \"\"");
  EXPECT_EQ(joinCommandLine({"prog", "x\"y"}), "prog \"x\"\"y\"");
}

}  // namespace
