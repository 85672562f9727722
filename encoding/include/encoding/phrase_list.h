#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace encoding {

// A line of a phrase list that is not "phrase=CODE"; what() names the list and the line.
class PhraseListError : public std::runtime_error {
  public:
    PhraseListError(const std::string& message, std::size_t line)
        : std::runtime_error(message), line_(line) {}
    std::size_t line() const { return line_; }

  private:
    std::size_t line_;
};

// Han phrases with their codes, one capital letter per character: the built-in phrase and
// surname lists and the user's own words. Phrases are kept by their simplified characters, so
// that traditional text finds them too.
class PhraseList {
  public:
    PhraseList() = default;

    // UTF-8 text of "phrase=CODE" lines; "#" starts a comment, blank lines are skipped, a
    // byte-order mark is allowed. Throws PhraseListError naming `source` and the line of the
    // first bad entry: no "=", a character that is not Han, a code that is not one letter A-Z
    // for each character, or a phrase given twice.
    static PhraseList parse(std::string_view text, const std::string& source);
    // parse() of a file's contents; throws std::runtime_error when it cannot be read.
    static PhraseList load(const std::filesystem::path& file);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // Calls found(length, letters) for every phrase that keys[at, at + length) spells, with
    // at + length <= end, longest first. Keys are simplified Han characters.
    template <typename Found>
    void forEachMatch(const char32_t* keys, std::size_t at, std::size_t end, Found found) const {
        const Slot* slot = at + 1 < end ? slotOf(keys[at], keys[at + 1]) : nullptr;
        if (slot != nullptr) {
            for (std::uint32_t i = slot->first; i < slot->first + slot->count; ++i) {
                const Entry& entry = entries_[i];
                if (at + entry.length <= end && spells(entry, keys + at)) {
                    found(entry.length, codes_.data() + entry.offset);
                }
            }
        }
        if (hasSingles_) {
            const Slot* single = slotOf(keys[at], 0);
            if (single != nullptr) found(1, codes_.data() + entries_[single->first].offset);
        }
    }

    // The length of the longest phrase at keys[at] (0 for none), its letters in *letters.
    std::size_t longestMatch(const char32_t* keys, std::size_t at, std::size_t end,
                             const char** letters) const;

  private:
    struct Entry {
        std::uint32_t offset;  // into keys_ and codes_, which run in parallel
        std::uint32_t length;
    };
    // The entries that begin with one pair of characters (the second 0 for one-character
    // entries), longest first.
    struct Slot {
        std::uint64_t pair = 0;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    static std::uint64_t pairKey(char32_t first, char32_t second) {
        return static_cast<std::uint64_t>(first) << 21 | second;
    }
    const Slot* slotOf(char32_t first, char32_t second) const;
    bool spells(const Entry& entry, const char32_t* keys) const {
        for (std::uint32_t k = 0; k < entry.length; ++k) {
            if (keys_[entry.offset + k] != keys[k]) return false;
        }
        return true;
    }
    void buildIndex();

    std::u32string keys_;
    std::string codes_;
    std::vector<Entry> entries_;
    std::vector<Slot> slots_;  // open addressing, a power of two long
    bool hasSingles_ = false;
};

}  // namespace encoding
