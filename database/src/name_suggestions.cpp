/*
 * Looks names up without regard to ASCII case and words a hint for a name that is not found. Both
 * public functions fold names to lower-case UTF-16 before comparing them. The hint lists the
 * candidates with the smallest edit distance, or the whole list of names when none is near enough.
 */
#include "database/name_suggestions.h"

#include <algorithm>

#include "jet/value_text.h"

namespace database {
namespace {

// Characters, not bytes, so that a Chinese name counts one edit per character.
std::u16string folded(std::string_view name) {
    std::u16string text = jet::fromUtf8(name);
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

// Insertions, deletions, substitutions and swaps of neighbours.
std::size_t editDistance(const std::u16string& a, const std::u16string& b) {
    // d[i][j] is the number of edits that turn the first i characters of a into the first j of b.
    // Row 0 and column 0 stand for pure insertions and deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Without this case "naem" would be two substitutions away from "name"; as a swap it
            // costs one.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string quotedList(const std::vector<std::string>& names, std::string_view separator) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += separator;
        list += "\"" + name + "\"";
    }
    return list;
}

}  // namespace

std::optional<std::size_t> findName(std::string_view name, const std::vector<std::string>& names) {
    const std::u16string wanted = folded(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // When several names fold to the same text, the first one wins.
        if (folded(names[i]) == wanted) return i;
    }
    return std::nullopt;
}

std::string nameSuggestion(std::string_view name, const std::vector<std::string>& names,
                           std::string_view kind) {
    if (names.empty()) return " (there are no " + std::string(kind) + ")";
    const std::u16string wanted = folded(name);
    // Near: a third of the name's characters wrong at most, and at least one allowed.
    const std::size_t allowed = std::max<std::size_t>(1, wanted.size() / 3);
    // One more than the limit, so the first candidate within it replaces the starting value.
    std::size_t best = allowed + 1;
    std::vector<std::string> nearest;
    for (const std::string& candidate : names) {
        const std::u16string other = folded(candidate);
        // A long name that contains the wanted one counts as distance 1: "price" suggests "retail
        // price", although seven insertions separate them. Below three characters this would match
        // too much.
        const bool contains = wanted.size() >= 3 && other.find(wanted) != std::u16string::npos;
        const std::size_t distance = contains ? 1 : editDistance(wanted, other);
        if (distance > allowed) continue;
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (distance == best) nearest.push_back(candidate);
    }
    if (!nearest.empty()) return " (did you mean " + quotedList(nearest, " or ") + "?)";
    std::string all;
    for (const std::string& candidate : names) all += (all.empty() ? "" : ", ") + candidate;
    return " (the " + std::string(kind) + " are: " + all + ")";
}

}  // namespace database
