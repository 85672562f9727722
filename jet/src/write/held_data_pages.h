#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "format/layout.h"
#include "io/pager.h"
#include "page/data_page.h"

namespace jet {

// Data pages whose rows were rewritten where they lie (a row that moved leaving its pointer),
// kept as their rows rather than as images: the pager holds them for this, and a page is laid
// out once, when it is read or its commit group commits, however many of its rows were
// rewritten meanwhile. The rows of a sound page lie packed from the page's end in slot order,
// as a rewrite keeps them, so the rows alone give the page; what a shorter row leaves free is
// zero, as the page editor leaves it.
class HeldDataPages : public PageHolder {
  public:
    HeldDataPages(const FormatLayout& layout, Pager& pager) : layout_(layout), pager_(pager) {}
    ~HeldDataPages() { pager_.composeHeld(*this); }
    HeldDataPages(const HeldDataPages&) = delete;
    HeldDataPages& operator=(const HeldDataPages&) = delete;

    struct Page {
        Page(const FormatLayout& layout, std::uint32_t number, PageRef base);

        std::uint32_t number = 0;
        PageRef base;           // the image the page was held from, a sound data page
        DataPageView baseRows;  // its rows, read without finding the page's layout again
        struct Rewritten {
            std::uint16_t flags = 0;
            std::size_t at = 0;  // where its bytes lie in `bytes`
            std::size_t size = 0;
        };
        // The rows rewritten since, each slot once, their bytes one after another in `bytes`
        // (a fill rewrites every row of a page: one buffer rather than one for each).
        std::vector<Rewritten> rewritten;
        std::vector<std::uint8_t> bytes;
        // For each slot, its place in `rewritten`; kNotRewritten when it has none.
        std::vector<std::uint8_t> rewrittenAt;
        int firstRewritten = 0;    // rows of lower slots lie where they lie in `base`
        std::size_t rowBytes = 0;  // all rows' bytes
        std::size_t lowest = 0;    // the lowest any row has started since: zero from there up
    };

    // The page as held; null when it is not.
    const Page* find(std::uint32_t number) const;
    // Holds a page whose image as the pager reads it is `base`, a sound data page.
    void hold(std::uint32_t number, PageRef base);

    // A slot's row and its flags as the page holds them.
    Bytes row(const Page& page, int slot) const;
    std::uint16_t flags(const Page& page, int slot) const;
    // Bytes not taken by rows or their offsets.
    std::size_t freeSpace(const Page& page) const;
    // Puts `bytes` in place of a held page's row, with `flags`; the caller made sure they fit.
    void rewrite(std::uint32_t number, int slot, Bytes bytes, std::uint16_t flags);

    PageRef compose(std::uint32_t number) override;

  private:
    // A page holds at most 255 rows, so a place in `rewritten` fits a byte beside this one.
    static constexpr std::uint8_t kNotRewritten = 255;
    static const Page::Rewritten* rewrittenRow(const Page& page, int slot);

    const FormatLayout& layout_;
    Pager& pager_;
    std::unordered_map<std::uint32_t, Page> held_;
    std::optional<std::uint32_t> last_;  // the page held last
};

}  // namespace jet
