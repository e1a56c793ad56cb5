// The catalogue language chosen from the locale variables, and where a catalogue file is found.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dx/core/translate.h"

namespace {

// Checks how a message language is picked from four locale values, how that language becomes a
// catalogue file's path, and that texts come back unchanged while no translation is loaded. The
// first test hands over the values and a stand-alone predicate, so it reads neither the
// environment nor the disk. The second builds a real folder tree, and the third works on the
// process's own environment.
struct Case {
  // In each of the four inputs null means unset and "" means set but empty; the rows expect an
  // empty value to be passed over like an unset one.
  const char* language;
  const char* lcall;
  const char* lcmessages;
  const char* lang;
  const char* expected;
};

// Catalogues exist for English (any territory) and German in Austria only.
bool hasCatalogue(const std::string& entry) {
  // rfind with position 0 matches only at the start: "en_US.UTF-8" passes, while plain "de" fails,
  // so "fr:de:en" must go on to "en".
  return entry.rfind("en", 0) == 0 || entry.rfind("de_AT", 0) == 0;
}

TEST(MessageLanguage, FollowsTheVariablesInTheirOrder) {
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, ""},
      {"", "", "", "", ""},
      {nullptr, nullptr, nullptr, "C", ""},
      {nullptr, nullptr, nullptr, "POSIX", ""},
      {"en", nullptr, nullptr, "C", ""},  // C ignores LANGUAGE
      {"en", nullptr, nullptr, "POSIX", ""},
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", ""},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en_US.UTF-8"},
      {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", "en_GB.UTF-8"},
      {nullptr, "C", "en_GB.UTF-8", "en_US.UTF-8", ""},
      {nullptr, "en_US.UTF-8", "C", "C", "en_US.UTF-8"},
      {"", nullptr, "", "en_US.UTF-8", "en_US.UTF-8"},
      {"en", nullptr, nullptr, "C.UTF-8", "en"},
      {"en_GB:en", nullptr, nullptr, "ja_JP.UTF-8", "en_GB"},
      {"ja:en", nullptr, nullptr, "en_US.UTF-8", ""},  // Japanese first: the texts as written
      {"fr:de:en", nullptr, nullptr, "fr_FR.UTF-8", "en"},
      {"fr::C:de_AT", nullptr, nullptr, "fr_FR.UTF-8", "de_AT"},
      {nullptr, nullptr, nullptr, "fr_FR.UTF-8", ""},
      {"fr", nullptr, nullptr, "en_US.UTF-8", ""},  // LANGUAGE replaces the locale's language
  };
  for (const Case& c : cases) {
    const auto show = [](const char* v) {
      return v ? std::string("\"") + v + "\"" : std::string("unset");
    };
    EXPECT_EQ(dx::dxmessagelanguage(c.language, c.lcall, c.lcmessages, c.lang, hasCatalogue),
              c.expected)
        << "LANGUAGE=" << show(c.language) << " LC_ALL=" << show(c.lcall)
        << " LC_MESSAGES=" << show(c.lcmessages) << " LANG=" << show(c.lang);
  }
}

TEST(MessageLanguage, CatalogueFileWithAndWithoutTheTerritory) {
  // mkdtemp overwrites the X's in place, so this has to be a writable array.
  char folder[] = "/tmp/vardelin-catalogues-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  std::filesystem::create_directories(root + "/en/LC_MESSAGES");
  std::filesystem::create_directories(root + "/pt_BR/LC_MESSAGES");
  std::filesystem::create_directories(root + "/de/LC_MESSAGES/game.mo");  // a folder, not a file
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // lookups.
  std::ofstream(root + "/en/LC_MESSAGES/game.mo") << "x";
  std::ofstream(root + "/pt_BR/LC_MESSAGES/game.mo") << "x";

  EXPECT_EQ(dx::dxcataloguefile(root, "en_US.UTF-8", "game"), root + "/en/LC_MESSAGES/game.mo");
  EXPECT_EQ(dx::dxcataloguefile(root, "en", "game"), root + "/en/LC_MESSAGES/game.mo");
  EXPECT_EQ(dx::dxcataloguefile(root, "pt_BR.UTF-8@x", "game"),
            root + "/pt_BR/LC_MESSAGES/game.mo");
  // Only pt_BR exists, and another territory of the same language is no substitute.
  EXPECT_EQ(dx::dxcataloguefile(root, "pt_PT", "game"), "");
  EXPECT_EQ(dx::dxcataloguefile(root, "de_DE", "game"), "");
  EXPECT_EQ(dx::dxcataloguefile(root, "en", "other"), "");
  // The checks above are EXPECTs, which carry on after a failure, so this clean-up still runs.
  std::filesystem::remove_all(root);
}

TEST(MessageLanguage, TextsStayAsWrittenWithoutATranslation) {
  dx::dxtranslationoff();
  EXPECT_STREQ(dx::dxtr("続ける"), "続ける");
  EXPECT_STREQ(dx::dxtr(""), "");
  EXPECT_EQ(dx::dxtr(nullptr), nullptr);
  // A locale asking for a language without a catalogue anywhere keeps them too.
  setenv("LANG", "en_US.UTF-8", 1);
  // LANGUAGE would otherwise replace the language that LANG names.
  unsetenv("LANGUAGE");
  EXPECT_EQ(dx::dxtranslation("vardelin", {"/nonexistent"}), "");
  EXPECT_STREQ(dx::dxtr("続ける"), "続ける");
}

}  // namespace
