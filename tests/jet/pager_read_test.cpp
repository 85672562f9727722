// The pager reads a run of pages in one call when the page before was read lately: every page
// must still read as the file (or the staged image) holds it, whatever the order of the reads,
// and a file cut short must fail where it ends, as page by page reads would.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "fault_storage.h"
#include "io/pager.h"
#include "io/rc4.h"
#include "jet/database.h"
#include "temp_dir.h"

namespace jet {
namespace {

using testing::FaultStorage;
using testing::TempDir;

constexpr std::size_t kPage = 4096;
constexpr std::uint32_t kPages = 40;

// A file of `kPages` pages whose bytes tell page and offset apart.
std::string writePages(const TempDir& dir) {
    const std::string path = dir.file("pages.bin");
    std::ofstream out(path, std::ios::binary);
    for (std::uint32_t page = 0; page < kPages; ++page) {
        for (std::size_t at = 0; at < kPage; ++at) {
            out.put(static_cast<char>((page * 131 + at * 7 + at / 256) & 0xFF));
        }
    }
    return path;
}

// What the pager should give for a page: the file's bytes, decrypted with the page key.
PageImage expectedPage(const std::string& path, std::uint32_t page, std::uint32_t key) {
    PageImage bytes(kPage);
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(page * kPage));
    in.read(reinterpret_cast<char*>(bytes.data()), kPage);
    if (key != 0 && page != 0) {
        const std::uint32_t pageKey = key ^ page;
        const std::array<std::uint8_t, 4> keyBytes = {
            static_cast<std::uint8_t>(pageKey), static_cast<std::uint8_t>(pageKey >> 8),
            static_cast<std::uint8_t>(pageKey >> 16), static_cast<std::uint8_t>(pageKey >> 24)};
        rc4Apply(keyBytes, bytes);
    }
    return bytes;
}

std::vector<std::uint32_t> forward() {
    std::vector<std::uint32_t> pages;
    for (std::uint32_t page = 0; page < kPages; ++page) pages.push_back(page);
    return pages;
}

struct ReadCase {
    const char* name;
    std::vector<std::uint32_t> order;
    std::uint32_t key;
};

TEST(PagerReads, GiveEveryPageAsTheFileHoldsItInAnyOrder) {
    std::vector<std::uint32_t> backward = forward();
    std::reverse(backward.begin(), backward.end());
    std::vector<std::uint32_t> twice = forward();
    twice.insert(twice.end(), backward.begin(), backward.end());
    const ReadCase cases[] = {
        {"forward", forward(), 0},
        {"backward", backward, 0},
        {"every third, then the rest", {3, 6, 9, 12, 4, 5, 7, 8, 10, 11, 13, 14, 39, 38, 1, 2}, 0},
        {"a scan that jumps back between runs", {10, 11, 12, 2, 13, 14, 3, 4, 30, 31, 32, 33}, 0},
        {"forward and back again", twice, 0},
        {"forward with a page key", forward(), 0x6B39DAC7},
        {"jumping with a page key", {20, 21, 22, 5, 6, 23, 24, 25, 39}, 0x6B39DAC7},
    };
    TempDir dir;
    const std::string path = writePages(dir);
    FaultStorage neverFailing(-1, false);  // reads through File's own run of single reads
    for (Storage* storage : {&Storage::system(), static_cast<Storage*>(&neverFailing)}) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (storage == &neverFailing ? ", fault storage" : ""));
            Pager pager(*storage, storage->open(path, OpenMode::Read), kPage);
            pager.setDatabaseKey(c.key);
            const Pager::ReadScope reading(pager);
            for (const std::uint32_t page : c.order) {
                ASSERT_EQ(*pager.read(page), expectedPage(path, page, c.key)) << "page " << page;
            }
        }
    }
}

TEST(PagerReads, GiveAStagedPageAsStagedInsideARun) {
    TempDir dir;
    const std::string path = writePages(dir);
    Pager pager(Storage::system(), Storage::system().open(path, OpenMode::ReadWrite), kPage);
    pager.enableWriting(std::chrono::milliseconds(60'000));
    const Pager::ReadScope reading(pager);
    pager.beginWriting();
    PageImage staged(kPage, 0xA5);
    pager.stage({{7, staged}});
    for (const std::uint32_t page : {4u, 5u, 6u}) {
        EXPECT_EQ(*pager.read(page), expectedPage(path, page, 0)) << "page " << page;
    }
    EXPECT_EQ(*pager.read(7), staged);
    EXPECT_EQ(*pager.read(8), expectedPage(path, 8, 0));
    pager.endWriting();
}

TEST(PagerReads, OfAFileCutShortFailWhereItEnds) {
    TempDir dir;
    const std::string path = writePages(dir);
    FaultStorage neverFailing(-1, false);
    for (Storage* storage : {&Storage::system(), static_cast<Storage*>(&neverFailing)}) {
        SCOPED_TRACE(storage == &neverFailing ? "fault storage" : "system storage");
        std::filesystem::resize_file(path, kPages * kPage);
        Pager pager(*storage, storage->open(path, OpenMode::Read), kPage);
        // Cut after the pager learnt the file's size: six whole pages and half of the seventh.
        std::filesystem::resize_file(path, 6 * kPage + kPage / 2);
        EXPECT_EQ(*pager.read(4), expectedPage(path, 4, 0));
        EXPECT_EQ(*pager.read(5), expectedPage(path, 5, 0));
        for (const std::uint32_t page : {6u, 7u, 20u}) {
            try {
                pager.read(page);
                ADD_FAILURE() << "page " << page << " was read";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("the file ends early (truncated?)"),
                          std::string::npos)
                    << e.what();
            }
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc).close();
        std::filesystem::remove(path);
        writePages(dir);
    }
}

}  // namespace
}  // namespace jet
