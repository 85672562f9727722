#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "encoding/phrase_list.h"

namespace encoding {

struct AccurateOptions {
    // Read the first one or two characters of each text as a surname (单 S, 尉迟 YC).
    bool surname = false;
    // The user's own words: matched first, longest first, and winning wherever they match.
    std::shared_ptr<const PhraseList> userWords;
};

// The accurate mode: Unicode text in, its first-letter code out. Every Han character Unihan
// reads gets its letter, polyphones take the letters of the phrase they stand in (the fewest
// phrases that cover a run of Han characters, longest first; traditional text is looked up by
// its simplified form), ASCII stays as typed, full-width forms and U+3000 become ASCII, and
// every other character is dropped. Never fails.
class AccurateInitials {
  public:
    explicit AccurateInitials(AccurateOptions options = {});

    std::string of(std::u16string_view text) const;
    std::string ofUtf8(std::string_view text) const;
    // Code-page-936 bytes, decoded first.
    std::string ofCp936(std::string_view bytes) const;

  private:
    std::string encode(std::u32string_view text) const;
    void encodeRun(const char32_t* keys, std::size_t begin, std::size_t end, char* letters) const;
    void encodeByPhrases(const char32_t* keys, std::size_t begin, std::size_t end,
                         char* letters) const;

    AccurateOptions options_;
    const PhraseList& phrases_;
    const PhraseList& surnames_;
};

// The built-in lists, parsed on first use.
const PhraseList& builtinPhrases();
const PhraseList& builtinSurnames();
// The text the built-in phrase list is parsed from.
std::string_view builtinPhraseText();

}  // namespace encoding
