// Texts in the player's language: gettext catalogues, chosen by the locale variables, with the
// Japanese text as the message id.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dx {

// Marks a text for the catalogue where it is not translated yet (tables of texts); dxtr
// translates it where it is shown.
#define DX_N(text) text

// The catalogue language that the locale variables ask for: empty for the texts as written.
// `language`, `lcall`, `lcmessages`, `lang` are the values of LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG (null or empty: unset). The locale is the first of LC_ALL, LC_MESSAGES, LANG that is
// set; "C" and "POSIX" (or none) keep the written texts and ignore LANGUAGE. Otherwise the
// entries of LANGUAGE (else the locale) are taken in order: the first whose language is
// Japanese, the language the texts are written in, ends the search with the written texts;
// the first for which `hascatalogue` says yes is the answer.
std::string dxmessagelanguage(const char* language, const char* lcall, const char* lcmessages,
                              const char* lang,
                              const std::function<bool(const std::string&)>& hascatalogue);

// The catalogue file of `domain` for `language` ("en_US.UTF-8") under `folder`, trying the
// language with and without its territory; empty when there is none.
std::string dxcataloguefile(const std::string& folder, const std::string& language,
                            const char* domain);

// Chooses the language from the environment and binds `domain` to the first of `folders`
// that holds a catalogue for it. The choice follows the variables even when their locale is
// not installed. Without a catalogue, texts stay as written. Returns the language in force
// (empty: as written).
std::string dxtranslation(const char* domain, const std::vector<std::string>& folders);

// The text in the language in force; the text itself when there is no translation (or
// before dxtranslation). An empty text stays empty.
const char* dxtr(const char* text);

// Back to the texts as written (tests).
void dxtranslationoff();

}  // namespace dx
