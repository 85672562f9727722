// The pager reads a scan's pages from the file in runs: every page must still read as the file
// holds it (decrypted with its own key), a staged image over the file's, whatever the order.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "format/bytes.h"
#include "io/pager.h"
#include "io/rc4.h"
#include "jet/database.h"
#include "temp_dir.h"
#include "test_files.h"

namespace jet {
namespace {

using testing::TempDir;

constexpr std::size_t kPage = 4096;

TEST(PagerReads, EveryPageReadsAsTheFileHoldsItOrAsStaged) {
    struct Case {
        const char* name;
        std::uint32_t key;
        std::vector<std::uint32_t> order;  // pages read, in this order; empty: 0 to the last
    };
    const std::vector<std::uint8_t> file = test::readBytes(test::dataFile("ypml.mdb"));
    const auto pages = static_cast<std::uint32_t>(file.size() / kPage);
    ASSERT_GT(pages, 21u);  // longer than a run, past the pages staged
    std::vector<std::uint32_t> backwards, strided, interleaved;
    for (std::uint32_t page = pages; page-- > 0;) backwards.push_back(page);
    for (std::uint32_t page = 0; page < pages; page += 3) strided.push_back(page);
    for (std::uint32_t page = 1; page < pages; page += 3) strided.push_back(page);
    // A scan with reads of pages further on between its pages, as a change reads a page with
    // room for a row that no longer fits its own.
    for (std::uint32_t page = 0; page < pages; ++page) {
        interleaved.push_back(page);
        if (page % 5 == 2) interleaved.push_back((page * 7 + 11) % pages);
    }
    const std::vector<Case> cases = {
        {"a scan", 0, {}},
        {"a scan with a page key", 0x12345678, {}},
        {"backwards", 0, backwards},
        {"every third page, twice over", 0x0badf00d, strided},
        {"a scan with other reads between", 0x2468ace0, interleaved},
    };
    // Pages staged before the scan: its runs must stop at them.
    const std::vector<std::uint32_t> staged = {3, 4, 20, pages - 1};
    for (const Case& c : cases) {
        TempDir dir;  // the staged pages are committed when the pager closes
        const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
        Pager pager(Storage::system(), Storage::system().open(path, OpenMode::ReadWrite), kPage);
        pager.setDatabaseKey(c.key);
        pager.enableWriting(std::chrono::hours(1));
        const Pager::ReadScope reading(pager);
        pager.beginWriting();
        std::map<std::uint32_t, PageImage> images;
        for (const std::uint32_t page : staged) images[page] = PageImage(kPage, std::uint8_t(page));
        pager.stage(images);
        std::vector<std::uint32_t> order = c.order;
        for (std::uint32_t page = 0; c.order.empty() && page < pages; ++page) {
            order.push_back(page);
        }
        for (const std::uint32_t page : order) {
            PageImage expected(file.begin() + std::ptrdiff_t(page * kPage),
                               file.begin() + std::ptrdiff_t((page + 1) * kPage));
            if (images.contains(page)) {
                expected = images[page];
            } else if (c.key != 0 && page != 0) {
                std::array<std::uint8_t, 4> key{};
                writeU32(key, 0, c.key ^ page, "a page key");
                rc4Apply(key, expected);
            }
            EXPECT_EQ(*pager.read(page), expected) << c.name << ": page " << page;
        }
    }
}

// Pages read in runs are cached apart from pages read alone, and only a few of them: past many
// runs, with images still held from long before, every page reads as the file holds it, and
// pages read alone keep their images.
TEST(PagerReads, PastManyRunsPagesReadAsTheFileHoldsThem) {
    struct Case {
        const char* name;
        std::uint32_t every;  // every this many pages of a scan, a page read alone between
    };
    const std::vector<Case> cases = {{"a scan", 0}, {"a scan with other reads between", 7}};
    const std::string path = test::dataFile("calcFieldTestV2010.accdb");
    const std::vector<std::uint8_t> file = test::readBytes(path);
    const auto pages = static_cast<std::uint32_t>(file.size() / kPage);
    ASSERT_GT(pages, 100u);  // many runs
    const auto expected = [&file](std::uint32_t page) {
        return PageImage(file.begin() + std::ptrdiff_t(page * kPage),
                         file.begin() + std::ptrdiff_t((page + 1) * kPage));
    };
    for (const Case& c : cases) {
        Pager pager(Storage::system(), Storage::system().open(path, OpenMode::Read), kPage);
        const Pager::ReadScope reading(pager);
        std::map<std::uint32_t, PageRef> held;  // images kept, as a page being visited is
        std::vector<std::uint32_t> alone;       // pages read out of the scan's order
        for (std::uint32_t page = 0; page < pages; ++page) {
            const PageRef image = pager.read(page);
            EXPECT_EQ(*image, expected(page)) << c.name << ": page " << page;
            if (page % 10 == 3) held.emplace(page, image);
            if (c.every != 0 && page % c.every == 0) {
                const std::uint32_t other = (page * 31 + 5) % pages;
                EXPECT_EQ(*pager.read(other), expected(other)) << c.name << ": page " << other;
                alone.push_back(other);
            }
        }
        for (const auto& [page, image] : held) {
            EXPECT_EQ(*image, expected(page)) << c.name << ": held page " << page;
        }
        for (const std::uint32_t page : alone) {
            EXPECT_EQ(*pager.read(page), expected(page)) << c.name << ": page " << page;
        }
    }
}

// Cut short after the pager learnt its size, a file reads as far as it goes; a run reaching past
// its end fails nothing, and each page past the end fails as a page read alone would.
TEST(PagerReads, OfAFileCutShortFailWhereItEnds) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    const std::vector<std::uint8_t> file = test::readBytes(path);
    Pager pager(Storage::system(), Storage::system().open(path, OpenMode::Read), kPage);
    ASSERT_GT(pager.pageCount(), 21u);
    std::filesystem::resize_file(path, 6 * kPage + kPage / 2);  // half of page 6 left
    for (const std::uint32_t page : {4u, 5u}) {
        const PageImage expected(file.begin() + std::ptrdiff_t(page * kPage),
                                 file.begin() + std::ptrdiff_t((page + 1) * kPage));
        EXPECT_EQ(*pager.read(page), expected) << "page " << page;
    }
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
}

}  // namespace
}  // namespace jet
