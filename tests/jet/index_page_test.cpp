// readIndexEntries, into one buffer, and readLastIndexEntry, which keeps no entry but the last,
// take every index page of the fixtures, sound or damaged, as readIndexPage does: the same
// entries and links, or the same refusal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "format/header.h"
#include "page/index_page.h"
#include "test_files.h"

namespace jet {
namespace {

// What a reader makes of a page: its links and entries, or the words of its refusal.
using Entries = std::vector<std::vector<std::uint8_t>>;
// Turns a read into one string, so that links, entries and refusals compare with a single
// EXPECT_EQ. A leaf with owner 5, no neighbours or tail and one entry of bytes 127 and 1 gives "1
// 5 0 0 0: 127 1". Entries gathered before a throw are dropped, so a reader that fails midway
// equals one that fails at once, provided the message is the same.
std::string outcome(const std::function<IndexPageLinks(Entries&)>& read) {
    Entries entries;
    try {
        const IndexPageLinks links = read(entries);
        std::string out = std::to_string(links.leaf) + " " + std::to_string(links.owner) + " " +
                          std::to_string(links.previous) + " " + std::to_string(links.next) + " " +
                          std::to_string(links.tail);
        for (const auto& entry : entries) {
            out += ":";
            for (const std::uint8_t byte : entry) out += " " + std::to_string(byte);
        }
        return out;
    } catch (const Error& e) {
        return std::string("refused: ") + e.what();
    }
}

// Where an index page keeps its entry mask: Jet 3 and Jet 4 (and ACE) differ.
struct Mask {
    // Both in bytes: the mask covers page[at] up to page[at + size - 1].
    std::size_t at, size;
};

struct PageDamage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>& page, Mask mask)> apply;
};

// Bits count from the lowest of each byte: with the mask at 27, bit 11 is value 8 in byte 28. The
// bit must be below mask.size * 8, as nothing here checks it.
void setBit(std::vector<std::uint8_t>& page, Mask mask, std::size_t bit) {
    page[mask.at + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

// The mask has more bits than there are bytes after it: in Jet 4, 453 * 8 = 3624 bits against 4096
// - 480 = 3616 bytes. Its last bit, 3623, therefore marks a place past the page.
const PageDamage kPageDamages[] = {
    {"None", [](std::vector<std::uint8_t>&, Mask) {}},
    {"EntryEndingAtTheStart", [](auto& page, Mask mask) { setBit(page, mask, 0); }},
    {"EntryOfOneByte", [](auto& page, Mask mask) { setBit(page, mask, 1); }},
    {"EntryPastThePage", [](auto& page, Mask mask) { setBit(page, mask, mask.size * 8 - 1); }},
    {"LastEntryEndingOneByteEarlier",
     [](auto& page, Mask mask) {
         // Searches down for the highest set bit and moves it one lower, say from 40 to 39. It
         // stops above bit 0, which has no lower neighbour, and a mask without set bits stays as
         // it is.
         for (std::size_t bit = mask.size * 8 - 1; bit > 0; --bit) {
             std::uint8_t& byte = page[mask.at + bit / 8];
             if (!((byte >> (bit % 8)) & 1)) continue;
             byte = static_cast<std::uint8_t>(byte & ~(1u << (bit % 8)));
             setBit(page, mask, bit - 1);
             return;
         }
     }},
    // The byte before the mask is the prefix length's (its high byte in Jet 4).
    {"PrefixLongerThanTheFirstEntry", [](auto& page, Mask mask) { page[mask.at - 2] = 0xFF; }},
    {"NotAnIndexPage", [](auto& page, Mask) { page[0] = 0x01; }},
};

class IndexPageReadTest : public ::testing::TestWithParam<PageDamage> {};

TEST_P(IndexPageReadTest, ReadsAsTheWholePageDoes) {
    int pages = 0;
    for (const char* name : {"indexed.mdb", "bigIndexTestV2000.mdb", "indexTestV2010.accdb",
                             "compIndexTestV2000.mdb", "indexTestV1997.mdb"}) {
        const std::vector<std::uint8_t> file = test::readBytes(test::dataFile(name));
        const FormatLayout layout = detectFormat(file);
        const std::size_t size = layout.pageSize;
        for (std::uint32_t number = 0; number < file.size() / size; ++number) {
            const std::uint8_t type = file[number * size];
            // The type is taken from the undamaged file, so a page whose type byte the damage
            // changes still reaches the readers.
            if (type != 0x03 && type != 0x04) continue;
            std::vector<std::uint8_t> page(file.begin() + std::ptrdiff_t(number * size),
                                           file.begin() + std::ptrdiff_t((number + 1) * size));
            GetParam().apply(page, layout.format == Format::Jet3 ? Mask{22, 226} : Mask{27, 453});
            // The reference for both comparisons below, run on the same damaged copy.
            const auto whole = [&](Entries& entries) {
                return readIndexPage(layout, page, number, [&](Bytes entry) {
                    entries.emplace_back(entry.begin(), entry.end());
                });
            };
            const std::string all = outcome(whole);
            const std::string inOneBuffer = outcome([&](Entries& entries) {
                IndexPageEntries read;
                const IndexPageLinks links = readIndexEntries(layout, page, number, read);
                for (std::size_t i = 0; i < read.size(); ++i) {
                    entries.emplace_back(read.entry(i).begin(), read.entry(i).end());
                }
                return links;
            });
            EXPECT_EQ(inOneBuffer, all) << name << " page " << number;
            // Reads all entries before dropping all but the last, so a fault in an earlier entry
            // is still a refusal here, and readLastIndexEntry must report it too.
            const std::string lastOfAll = outcome([&](Entries& entries) {
                const IndexPageLinks links = whole(entries);
                if (entries.size() > 1) entries.erase(entries.begin(), entries.end() - 1);
                return links;
            });
            const std::string lastOnly = outcome([&](Entries& entries) {
                std::vector<std::uint8_t> last;
                const IndexPageLinks links = readLastIndexEntry(layout, page, number, last);
                // An empty buffer stands for a page without entries; pushing it would add a ":"
                // that the reference lacks.
                if (!last.empty()) entries.push_back(last);
                return links;
            });
            EXPECT_EQ(lastOnly, lastOfAll) << name << " page " << number;
            ++pages;
        }
    }
    // Without this, the test would pass even if no index page had been found.
    EXPECT_GT(pages, 0);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Pages, IndexPageReadTest, ::testing::ValuesIn(kPageDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jet
