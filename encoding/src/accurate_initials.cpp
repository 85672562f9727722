#include "encoding/accurate_initials.h"

#include <algorithm>
#include <vector>

#include "accurate_data.h"
#include "code_points.h"
#include "encoding/codepage936.h"
#include "encoding/han_letters.h"

namespace encoding {

namespace {

// Full-width forms and the ideographic space as the ASCII they stand for.
char32_t foldWidth(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
    if (c == 0x3000) return U' ';
    return c;
}

}  // namespace

const PhraseList& builtinPhrases() {
    static const PhraseList list = PhraseList::parse(detail::kPhraseList, "phrases.txt");
    return list;
}

const PhraseList& builtinSurnames() {
    static const PhraseList list = PhraseList::parse(detail::kSurnameList, "surnames.txt");
    return list;
}

std::string_view builtinPhraseText() {
    return detail::kPhraseList;
}

AccurateInitials::AccurateInitials(AccurateOptions options)
    : options_(std::move(options)), phrases_(builtinPhrases()), surnames_(builtinSurnames()) {}

std::string AccurateInitials::of(std::u16string_view text) const {
    thread_local std::u32string codePoints;
    codePoints.clear();
    detail::appendCodePoints(text, codePoints);
    return encode(codePoints);
}

std::string AccurateInitials::ofUtf8(std::string_view text) const {
    thread_local std::u32string codePoints;
    codePoints.clear();
    detail::appendCodePoints(text, codePoints);
    return encode(codePoints);
}

std::string AccurateInitials::ofCp936(std::string_view bytes) const {
    return of(cp936ToUtf16(bytes));
}

std::string AccurateInitials::encode(std::u32string_view text) const {
    // keys: the simplified form of each Han character, 0 elsewhere; letters: what each
    // character gives, 0 for nothing.
    thread_local std::u32string keys;
    thread_local std::string letters;
    const std::size_t size = text.size();
    keys.assign(size, 0);
    letters.assign(size, '\0');
    bool copiesNul = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t c = foldWidth(text[i]);
        if (c < 0x80) {
            letters[i] = static_cast<char>(c);
            copiesNul = copiesNul || c == 0;
        } else if (const char letter = hanLetter(c); letter != 0 || isHanCodePoint(c)) {
            letters[i] = letter;
            keys[i] = simplifiedHan(c);
        }
    }
    for (std::size_t i = 0; i < size;) {
        if (keys[i] == 0) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < size && keys[end] != 0) ++end;
        encodeRun(keys.data(), i, end, letters.data());
        i = end;
    }
    std::string result;
    result.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const bool kept = letters[i] != 0 || (copiesNul && keys[i] == 0 && text[i] == 0);
        if (kept) result += letters[i];
    }
    return result;
}

// One run of Han characters: the user's words first, wherever they match; then, in surname
// mode, the surname at the start of the text (a known surname, else its first character);
// then phrases in what is left.
void AccurateInitials::encodeRun(const char32_t* keys, std::size_t begin, std::size_t end,
                                 char* letters) const {
    const PhraseList* user = options_.userWords.get();
    if (user != nullptr && user->empty()) user = nullptr;
    const char* code = nullptr;
    std::size_t gap = begin;
    if (options_.surname && begin == 0 && !(user && user->longestMatch(keys, 0, end, &code))) {
        const std::size_t length = surnames_.longestMatch(keys, 0, end, &code);
        std::copy_n(code, length, letters);
        gap = std::max<std::size_t>(length, 1);
    }
    if (user == nullptr) {
        encodeByPhrases(keys, gap, end, letters);
        return;
    }
    for (std::size_t i = gap; i < end;) {
        const std::size_t length = user->longestMatch(keys, i, end, &code);
        if (length == 0) {
            ++i;
            continue;
        }
        encodeByPhrases(keys, gap, i, letters);
        std::copy_n(code, length, letters + i);
        i += length;
        gap = i;
    }
    encodeByPhrases(keys, gap, end, letters);
}

// The fewest pieces that cover [begin, end), each a phrase or a character alone; of two ways
// with as few pieces, the one whose first differing piece is longer. Characters alone keep the
// letters they already have.
void AccurateInitials::encodeByPhrases(const char32_t* keys, std::size_t begin, std::size_t end,
                                       char* letters) const {
    if (end - begin < 2) return;
    struct Step {
        std::uint32_t pieces;
        std::uint32_t length;
        const char* code;
    };
    thread_local std::vector<Step> best;
    best.assign(end - begin + 1, Step{0, 0, nullptr});
    bool anyPhrase = false;
    for (std::size_t i = end; i-- > begin;) {
        Step& step = best[i - begin];
        step = Step{best[i + 1 - begin].pieces + 1, 1, nullptr};
        phrases_.forEachMatch(keys, i, end, [&](std::size_t length, const char* code) {
            const std::uint32_t pieces = best[i + length - begin].pieces + 1;
            if (pieces < step.pieces || (pieces == step.pieces && length > step.length)) {
                step = Step{pieces, static_cast<std::uint32_t>(length), code};
                anyPhrase = true;
            }
        });
    }
    if (!anyPhrase) return;
    for (std::size_t i = begin; i < end;) {
        const Step& step = best[i - begin];
        if (step.code != nullptr) std::copy_n(step.code, step.length, letters + i);
        i += step.length;
    }
}

}  // namespace encoding
