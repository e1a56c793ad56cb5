// The player's language: the choice from the locale variables and the gettext binding.
#include "dx/core/translate.h"

#include <libintl.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace dx {
namespace {

// Picks a message catalogue from the locale variables and routes texts through gettext.
// dxtranslation first drops any earlier binding, then dxmessagelanguage walks the wanted languages
// while a callback probes the folders through dxcataloguefile. boundDomain is set last, after the
// locale and gettext steps have succeeded, and dxtr looks at nothing else, so a failure on the way
// leaves the texts as written. The choice is process-wide: it also changes the messages locale and
// LANGUAGE.
std::string boundDomain;  // empty: texts as written

const char* setOrNull(const char* value) { return value && value[0] ? value : nullptr; }

// "en_US.UTF-8@euro" -> "en_US"; "en" stays.
std::string withoutCodeset(const std::string& name) {
  return name.substr(0, name.find_first_of(".@"));
}

std::string languageOf(const std::string& name) {
  return name.substr(0, name.find_first_of("_.@"));
}

bool isRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// gettext ignores LANGUAGE while the messages locale is "C"; C.UTF-8 is on every system.
bool messagesLocaleAllowsLanguage() {
  // Adopts the locale named by the environment. setlocale returns null when that locale is not
  // installed and leaves the old one in force, hence the fallbacks below.
  const char* now = std::setlocale(LC_MESSAGES, "");
  if (now && std::strcmp(now, "C") != 0 && std::strcmp(now, "POSIX") != 0) return true;
  for (const char* fallback : {"C.UTF-8", "C.utf8"})
    if (std::setlocale(LC_MESSAGES, fallback)) return true;
  return false;
}

}  // namespace

std::string dxmessagelanguage(const char* language, const char* lcall, const char* lcmessages,
                              const char* lang,
                              const std::function<bool(const std::string&)>& hascatalogue) {
  const char* locale = setOrNull(lcall);
  if (!locale) locale = setOrNull(lcmessages);
  if (!locale) locale = setOrNull(lang);
  if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return {};
  // LANGUAGE replaces the locale as the list to search, but only once a real locale is set:
  // LANG=de_DE with LANGUAGE=fr:en searches "fr:en".
  const std::string wanted = setOrNull(language) ? language : locale;
  size_t start = 0;
  // The last entry moves start to size + 1, which ends the loop; a trailing colon, as in "en:",
  // gives one empty entry, which is skipped.
  while (start <= wanted.size()) {
    size_t end = wanted.find(':', start);
    if (end == std::string::npos) end = wanted.size();
    const std::string entry = wanted.substr(start, end - start);
    start = end + 1;
    if (entry.empty() || entry == "C" || entry == "POSIX") continue;
    // Order matters: "ja:en" stops here without asking for English, while "en:ja" stops here only
    // if English has no catalogue.
    if (languageOf(entry) == "ja") return {};
    if (hascatalogue(entry)) return entry;
  }
  return {};
}

std::string dxcataloguefile(const std::string& folder, const std::string& language,
                            const char* domain) {
  const std::string tail = std::string("/LC_MESSAGES/") + domain + ".mo";
  // For "en_US.UTF-8" this tries en_US, then en, so the territory's own catalogue wins.
  for (const std::string& name : {withoutCodeset(language), languageOf(language)}) {
    if (name.empty()) continue;
    const std::string path = folder + "/" + name + tail;
    if (isRegularFile(path)) return path;
  }
  return {};
}

std::string dxtranslation(const char* domain, const std::vector<std::string>& folders) {
  dxtranslationoff();
  std::string folder;
  const std::string language =
      dxmessagelanguage(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                        std::getenv("LANG"), [&](const std::string& entry) {
                          for (const std::string& candidate : folders) {
                            if (!dxcataloguefile(candidate, entry, domain).empty()) {
                              folder = candidate;
                              return true;
                            }
                          }
                          return false;
                        });
  // The locale is touched only after a catalogue has been found.
  if (language.empty() || !messagesLocaleAllowsLanguage()) return {};
  // The chosen entry alone, so that gettext takes exactly the catalogue found here.
  ::setenv("LANGUAGE", language.c_str(), 1);
  if (!::bindtextdomain(domain, folder.c_str()) || !::bind_textdomain_codeset(domain, "UTF-8"))
    return {};
  boundDomain = domain;
  return language;
}

const char* dxtr(const char* text) {
  // An empty text must not reach gettext, where the empty id stands for the catalogue's header.
  if (boundDomain.empty() || !text || !text[0]) return text;
  return ::dgettext(boundDomain.c_str(), text);
}

void dxtranslationoff() { boundDomain.clear(); }

}  // namespace dx
