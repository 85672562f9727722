// A page's stamp changes whenever what the pager reads for it may have changed, and only then:
// the index page cache keeps parsed pages by it, without their images.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

#include "fault_storage.h"
#include "io/pager.h"
#include "jet/database.h"
#include "temp_dir.h"
#include "test_files.h"

namespace jet {
namespace {

using testing::FaultStorage;
using testing::TempDir;

constexpr std::size_t kPage = 4096;

// Each pager opens its own handle on the path through the given storage, so two of them on one
// file stand in for two programs.
std::unique_ptr<Pager> writingPager(Storage& storage, const std::string& path) {
    auto pager = std::make_unique<Pager>(storage, storage.open(path, OpenMode::ReadWrite), kPage);
    pager->enableWriting(std::chrono::milliseconds(0));
    return pager;
}

// Page `page` as read, one byte changed.
std::map<std::uint32_t, PageImage> changed(Pager& pager, std::uint32_t page) {
    PageImage image = *pager.read(page);
    // Flipping all eight bits can't leave the byte as it was, so the image differs from the page
    // just read. A second flip over the result brings the first byte back.
    image[kPage - 1] ^= 0xFF;
    return {{page, image}};
}

TEST(PageStamps, ChangeWithAStagedImageAndNotWithItsCommit) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    const auto pager = writingPager(Storage::system(), path);
    const Pager::ReadScope reading(*pager);
    const std::uint64_t five = pager->pageStamp(5), six = pager->pageStamp(6);
    pager->beginWriting();
    pager->stage(changed(*pager, 5));
    const std::uint64_t staged = pager->pageStamp(5);
    EXPECT_NE(staged, five);
    EXPECT_EQ(pager->pageStamp(6), six);
    // The stamp has to move even for a page that already has a staged image, or a page parsed from
    // the first image would pass for the second.
    pager->stage(changed(*pager, 5));
    EXPECT_NE(pager->pageStamp(5), staged) << "a second image of the same page";
    const std::uint64_t last = pager->pageStamp(5);
    pager->endWriting();
    EXPECT_EQ(pager->pageStamp(5), last) << "the file now holds what was read";
    EXPECT_EQ(pager->pageStamp(6), six);
}

TEST(PageStamps, ChangeWhenAnotherProgramChangedTheFile) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    const auto ours = writingPager(Storage::system(), path);
    std::uint64_t five = 0;
    {
        // This scope closes before the other pager writes. The stamp taken here is compared with
        // one taken in a later scope, after the file changed.
        const Pager::ReadScope reading(*ours);
        ours->read(5);
        five = ours->pageStamp(5);
    }
    {
        const auto theirs = writingPager(Storage::system(), path);
        theirs->beginWriting();
        theirs->stage(changed(*theirs, 5));
        theirs->endWriting();
    }
    // The stamp is asked for without reading page 5 again, so the new scope has to be enough to
    // show the change.
    const Pager::ReadScope reading(*ours);
    EXPECT_NE(ours->pageStamp(5), five);
}

TEST(PageStamps, ChangeWhenACommitFails) {
    TempDir dir;
    const std::string path = dir.copyOf(test::dataFile("ypml.mdb"));
    FaultStorage storage(1, false);
    const auto pager = writingPager(storage, path);
    const Pager::ReadScope reading(*pager);
    pager->beginWriting();
    pager->stage(changed(*pager, 5));
    // Taken while the staged image is in place. Once the commit has thrown, this stamp must no
    // longer match, because a page parsed from the staged image would hold bytes the file never
    // got.
    const std::uint64_t staged = pager->pageStamp(5);
    EXPECT_THROW(pager->commit(), Error);
    EXPECT_NE(pager->pageStamp(5), staged) << "page 5 reads as the file holds it again";
}

}  // namespace
}  // namespace jet
