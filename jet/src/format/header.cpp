#include "format/header.h"

#include <array>
#include <cmath>
#include <cstring>

#include "io/rc4.h"

namespace jet {
namespace {

constexpr std::size_t kMaskedStart = 0x18;
constexpr std::size_t kCodePage = 0x3C;
constexpr std::size_t kDatabaseKey = 0x3E;
constexpr std::size_t kPassword = 0x42;
constexpr std::size_t kJet3SortOrder = 0x3A;
constexpr std::size_t kJet4SortOrder = 0x6E;
constexpr std::size_t kCreationDate = 0x72;
constexpr std::array<std::uint8_t, 4> kHeaderMaskKey = {0xC7, 0xDA, 0x39, 0x6B};

std::vector<std::uint8_t> unmasked(Bytes page, Format format) {
    const std::size_t length = format == Format::Jet3 ? 126 : 128;
    requireRange(page, kMaskedStart, length, "the database header");
    std::vector<std::uint8_t> copy(page.begin(), page.end());
    rc4Apply(kHeaderMaskKey, std::span(copy).subspan(kMaskedStart, length));
    return copy;
}

}  // namespace

FormatLayout detectFormat(Bytes start) {
    static constexpr char kJetId[] = "Standard Jet DB";
    static constexpr char kAceId[] = "Standard ACE DB";
    if (start.size() < 0x18 || start[0] != static_cast<std::uint8_t>(PageType::Header)) {
        throw Error("not an Access database (no Jet or ACE header)");
    }
    const auto idMatches = [&](const char* id) {
        return std::memcmp(start.data() + 4, id, std::strlen(id)) == 0;
    };
    const bool jet = idMatches(kJetId);
    const bool ace = idMatches(kAceId);
    if (!jet && !ace) throw Error("not an Access database (no Jet or ACE header)");
    const int version = start[0x14];
    // 0 Jet 3 (Access 97), 1 Jet 4 (Access 2000-2003), 2-6 ACE 12 to 17 (Access 2007-2019).
    if (jet && version == 0) return kJet3Layout;
    if (jet && version == 1) return kJet4Layout;
    if (ace && version >= 2 && version <= 6) {
        FormatLayout layout = kJet4Layout;
        layout.format = Format::Ace;
        return layout;
    }
    throw Error("unknown Access file version " + std::to_string(version) + " (" +
                (ace ? "ACE" : "Jet") + " header)");
}

Header decodeHeader(Bytes page) {
    Header header;
    header.layout = detectFormat(page);
    header.versionByte = page[0x14];
    const std::vector<std::uint8_t> plain = unmasked(page, header.layout.format);
    const Bytes bytes(plain);
    header.codePage = readU16(bytes, kCodePage, "the database header");
    header.databaseKey = readU32(bytes, kDatabaseKey, "the database header");
    if (header.layout.format == Format::Jet3) {
        header.sortOrder = {readU16(bytes, kJet3SortOrder, "the database header"), 0};
        return header;
    }
    header.sortOrder = {readU16(bytes, kJet4SortOrder, "the database header"),
                        readU8(bytes, kJet4SortOrder + 3, "the database header")};
    // The password is XOR-ed with the whole-day part of the creation date, repeated.
    const double created = readDouble(bytes, kCreationDate, "the database header");
    std::array<std::uint8_t, 4> mask{};
    if (std::isfinite(created) && std::fabs(created) < 2147483647.0) {
        const auto day = static_cast<std::uint32_t>(static_cast<std::int32_t>(created));
        for (int i = 0; i < 4; ++i) mask[i] = static_cast<std::uint8_t>(day >> (8 * i));
    }
    Bytes stored = slice(bytes, kPassword, 40, "the database header");
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
        const auto unit = static_cast<char16_t>((stored[i] ^ mask[i % 4]) |
                                                ((stored[i + 1] ^ mask[(i + 1) % 4]) << 8));
        if (unit == 0) break;
        header.password.push_back(unit);
    }
    return header;
}

std::string jet3PasswordBytes(Bytes page) {
    const std::vector<std::uint8_t> plain = unmasked(page, Format::Jet3);
    const Bytes stored = slice(Bytes(plain), kPassword, 20, "the database header");
    std::string password;
    for (std::uint8_t byte : stored) {
        if (byte == 0) break;
        password.push_back(static_cast<char>(byte));
    }
    return password;
}

}  // namespace jet
