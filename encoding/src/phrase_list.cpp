/*
 * Reads a word list of phrase=CODE lines and indexes it for matching phrases inside a text.
 * PhraseList::parse checks each line with a LineParser and appends its characters to keys_ and its
 * letters to codes_; both grow by the same length, so one offset serves both. buildIndex runs once
 * all entries are in: it sorts them, groups them by their first two characters and hashes each
 * group into slots_, which slotOf probes.
 */
#include "encoding/phrase_list.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <map>
#include <sstream>

#include "code_points.h"
#include "encoding/han_letters.h"

namespace encoding {

namespace {

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Callers keep only the low bits of the result, so the shifts and the multiplication bring the
// high bits of the key down into them.
std::size_t mix(std::uint64_t key) {
    key ^= key >> 29;
    key *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(key ^ key >> 32);
}

// Keeps a reference to the source name, so a parser must not outlive that string.
class LineParser {
  public:
    LineParser(const std::string& source, std::size_t line) : source_(source), line_(line) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw PhraseListError(source_ + ", line " + std::to_string(line_) + ": " + what, line_);
    }

    // The phrase's simplified characters and its code, checked.
    std::pair<std::u32string, std::string> parse(std::string_view entry) const {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos || entry.find('=', equals + 1) != entry.npos) {
            fail("expected phrase=CODE");
        }
        const std::string_view phrase = trim(entry.substr(0, equals));
        const std::string_view code = trim(entry.substr(equals + 1));
        if (phrase.empty()) fail("the phrase before \"=\" is empty");
        std::u32string characters;
        detail::appendCodePoints(phrase, characters);
        for (char32_t& c : characters) {
            // U+FFFD counts as the mark of a malformed byte, so a U+FFFD really written in the
            // file is refused too.
            if (c == 0xFFFD) fail("the text is not UTF-8");
            if (!isHanCodePoint(c)) {
                fail("\"" + std::string(phrase) + "\" holds a character that is not Chinese");
            }
            // Keys are stored simplified, so a phrase given once in traditional and once in
            // simplified characters counts as a duplicate.
            c = simplifiedHan(c);
        }
        // An empty code passes this test; the length comparison below is what refuses it.
        const bool letters =
            std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        if (!letters || code.size() != characters.size()) {
            fail("the code of \"" + std::string(phrase) + "\" must be " +
                 std::to_string(characters.size()) + " capital letter" +
                 (characters.size() == 1 ? "" : "s") + " A-Z, one for each character");
        }
        return {characters, std::string(code)};
    }

  private:
    const std::string& source_;
    std::size_t line_;
};

}  // namespace

PhraseList PhraseList::parse(std::string_view text, const std::string& source) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first entry and make it fail.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    PhraseList list;
    std::map<std::u32string, std::size_t> lineOf;
    std::size_t line = 0;
    while (!text.empty()) {
        ++line;
        const std::size_t newline = text.find('\n');
        std::string_view entry = text.substr(0, newline);
        // The last line may lack a newline; the whole rest is then taken, which ends the loop.
        text.remove_prefix(newline == text.npos ? text.size() : newline + 1);
        entry = trim(entry.substr(0, entry.find('#')));
        if (entry.empty()) continue;
        const LineParser parser(source, line);
        auto [characters, code] = parser.parse(entry);
        const auto [known, added] = lineOf.emplace(characters, line);
        if (!added) {
            parser.fail("\"" + std::string(trim(entry.substr(0, entry.find('=')))) +
                        "\" is already given on line " + std::to_string(known->second));
        }
        // The offset is the length of keys_ before this phrase is appended, so the entry has to be
        // made first.
        list.entries_.push_back(Entry{static_cast<std::uint32_t>(list.keys_.size()),
                                      static_cast<std::uint32_t>(characters.size())});
        list.keys_ += characters;
        list.codes_ += code;
    }
    list.buildIndex();
    return list;
}

PhraseList PhraseList::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    // An empty file sets the fail bit of contents, not of in, so it gives an empty list and no
    // error.
    if (!in) throw std::runtime_error("cannot read the word list " + file.string());
    return parse(contents.str(), file.string());
}

void PhraseList::buildIndex() {
    const auto pairOf = [this](const Entry& entry) {
        return pairKey(keys_[entry.offset], entry.length > 1 ? keys_[entry.offset + 1] : 0);
    };
    // Entries of one pair end up side by side, the longer phrases first, so that a slot can name
    // them by a start and a count.
    std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
        const std::uint64_t pa = pairOf(a);
        const std::uint64_t pb = pairOf(b);
        return pa != pb ? pa < pb : a.length > b.length;
    });
    // A power of two lets the mask replace a modulo, and at least half the slots stay free, so
    // probing always ends: 5 entries ask for 12 slots and get 16.
    slots_.assign(std::bit_ceil(entries_.size() * 2 + 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < entries_.size();) {
        const std::uint64_t pair = pairOf(entries_[i]);
        std::size_t next = i + 1;
        while (next < entries_.size() && pairOf(entries_[next]) == pair) ++next;
        std::size_t at = mix(pair) & mask;
        while (slots_[at].pair != 0) at = (at + 1) & mask;
        slots_[at] =
            Slot{pair, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(next - i)};
        // A single character has 0 as its second key, so the first entry of a group tells for the
        // whole group.
        hasSingles_ = hasSingles_ || entries_[i].length == 1;
        i = next;
    }
}

const PhraseList::Slot* PhraseList::slotOf(char32_t first, char32_t second) const {
    // A list whose index was never built has no slots, and the mask below would wrap around.
    if (slots_.empty()) return nullptr;
    const std::uint64_t pair = pairKey(first, second);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = mix(pair) & mask;; at = (at + 1) & mask) {
        if (slots_[at].pair == pair) return &slots_[at];
        if (slots_[at].pair == 0) return nullptr;
    }
}

// Returns 0 and leaves *letters untouched when nothing matches; of matches equally long, the first
// one reported is kept.
std::size_t PhraseList::longestMatch(const char32_t* keys, std::size_t at, std::size_t end,
                                     const char** letters) const {
    std::size_t longest = 0;
    forEachMatch(keys, at, end, [&](std::size_t length, const char* code) {
        if (length > longest) {
            longest = length;
            *letters = code;
        }
    });
    return longest;
}

}  // namespace encoding
