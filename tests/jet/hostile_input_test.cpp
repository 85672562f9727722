// Damaged and hostile files: a clear error naming the file and the fault, never a crash.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>

#include "io/rc4.h"
#include "test_files.h"

namespace jet {
namespace {

using test::dataFile;

// Feeds the library broken database files and checks the text of the error that comes back. Most
// tests load a good fixture into a byte vector, overwrite or cut bytes at known page offsets,
// write the result to a scratch file and pass its path to scanAll, which turns the outcome into a
// string to search. The encryption test reuses the same patching for a valid file and compares
// rows instead. Offsets are computed as page number times kPage, so the patched fixtures must use
// 4096-byte pages.
constexpr std::size_t kPage = 4096;

// Opens and reads every row of every table; the first error's message, or "" when all reads.
std::string scanAll(const std::string& path) {
    // Only Error is turned into a message. Another exception type escapes and fails the test, so a
    // stray standard library exception does not pass as a clear error.
    try {
        const auto database = Database::open(path, {});
        for (const std::string& name : database->tableNames()) {
            Table& table = database->table(name);
            for (const RowId row : table.rowIds()) table.readRow(row);
        }
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Stores the low byte first and does not grow the vector: at + 1 must already be inside it.
void putU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Asks the library where the first row lies, so the damage cases need no fixed page number. An
// empty table makes at(0) throw.
std::uint32_t firstDataPage() {
    const auto database = Database::open(dataFile("ypml.mdb"), {});
    return database->table("ypml").rowIds().at(0).page;
}

struct DamageCase {
    const char* name;
    // Edits the file's bytes in place and may also change their length, as the truncating cases
    // do.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* fault;  // part of the expected message
};

TEST(HostileInput, EachFaultGetsAClearErrorNamingTheFile) {
    const std::uint32_t dataPage = firstDataPage();
    // Page 2 holds a table definition, so 0x05 as its first byte contradicts its type, and a 2 at
    // its offset 4 makes it continue with itself. On a data page, offset 12 is the row count and
    // offset 14 the first row's start: 0x1FFF is 8191, past the 4096-byte page. Type 0x37 is
    // reported in decimal, as 55.
    const std::vector<DamageCase> cases = {
        {"truncated", [](auto& b) { b.resize(3 * kPage); }, "beyond the end of the file"},
        {"cut_mid_page", [](auto& b) { b.resize(2 * kPage + 100); }, "beyond the end of the file"},
        {"empty", [](auto& b) { b.clear(); }, "not an Access database"},
        {"text", [](auto& b) { b.assign(5000, 'x'); }, "not an Access database"},
        {"unknown_version", [](auto& b) { b[0x14] = 9; }, "unknown Access file version 9"},
        {"wrong_page_type", [](auto& b) { b[2 * kPage] = 0x05; }, "should be a table definition"},
        {"definition_loop", [](auto& b) { putU32(b, 2 * kPage + 4, 2); }, "loops back to page 2"},
        {"row_past_page", [dataPage](auto& b) { putU16(b, dataPage * kPage + 14, 0x1FFF); },
         "lies outside its page"},
        {"too_many_rows", [dataPage](auto& b) { putU16(b, dataPage * kPage + 12, 0xFFFF); },
         "more than a page can hold"},
        {"data_page_type", [dataPage](auto& b) { b[dataPage * kPage] = 0x37; }, "unknown type 55"},
        {"row_column_count",
         [dataPage](auto& b) {
             // The low 13 bits of a slot give the row's start; the bits above are masked off, or
             // the write would land outside the page.
             const std::size_t start = b[dataPage * kPage + 14] | (b[dataPage * kPage + 15] << 8);
             // A row begins with its column count, and 65535 columns cannot fit in the bytes the
             // row has.
             putU16(b, dataPage * kPage + (start & 0x1FFF), 0xFFFF);
         },
         "too short"},
    };
    for (const DamageCase& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next.
        std::vector<std::uint8_t> bytes = test::readBytes(dataFile("ypml.mdb"));
        c.damage(bytes);
        const std::string path = test::writeScratch(std::string("damage_") + c.name, bytes);
        const std::string message = scanAll(path);
        EXPECT_NE(message, "") << c.name << " was read without an error";
        EXPECT_NE(message.find(path), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << c.name << ": " << message;
    }
}

// A memo's page chain that points back at itself must end in an error, not a hang.
TEST(HostileInput, LoopInAMemoPageChain) {
    std::vector<std::uint8_t> bytes = test::readBytes(dataFile("types.mdb"));
    bool patched = false;
    // Starts after the header page and stops at the first pointer patched, since one loop is
    // enough.
    for (std::size_t page = 1; page < bytes.size() / kPage && !patched; ++page) {
        const std::size_t base = page * kPage;
        if (bytes[base] != 0x01 || std::memcmp(&bytes[base + 4], "LVAL", 4) != 0) continue;
        const std::size_t rows = bytes[base + 12] | (bytes[base + 13] << 8);
        for (std::size_t slot = 0; slot < rows && !patched; ++slot) {
            const std::size_t start =
                (bytes[base + 14 + 2 * slot] | (bytes[base + 15 + 2 * slot] << 8)) & 0x1FFF;
            // The low byte is the slot and the upper three the page: 0x00000A03 means slot 3 of
            // page 10.
            const std::uint32_t next = bytes[base + start] | (bytes[base + start + 1] << 8) |
                                       (bytes[base + start + 2] << 16) |
                                       (static_cast<std::uint32_t>(bytes[base + start + 3]) << 24);
            // Chain rows start with a pointer to another long-value row; single-row values
            // start with their data.
            const std::size_t target = (next >> 8) * kPage;
            // Accepts the four bytes as a pointer only if they name an existing slot on a
            // long-value page that lies wholly within the file. Zero names no further row.
            if (next == 0 || target + kPage > bytes.size() || bytes[target] != 0x01 ||
                std::memcmp(&bytes[target + 4], "LVAL", 4) != 0 ||
                (next & 0xFFu) >=
                    static_cast<std::uint32_t>(bytes[target + 12] | (bytes[target + 13] << 8))) {
                continue;
            }
            // Makes the row its own successor: slot 2 of page 5 gets 0x502.
            putU32(bytes, base + start, static_cast<std::uint32_t>(page << 8 | slot));
            patched = true;
        }
    }
    ASSERT_TRUE(patched) << "types.mdb should hold a memo stored as a page chain";
    const std::string path = test::writeScratch("memo_loop.mdb", bytes);
    const std::string message = scanAll(path);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("loops back"), std::string::npos) << message;
}

// Inputs the fuzzer (tests/jet/fuzz) made from the fixtures: each ends in a clear error.
TEST(HostileInput, FuzzerInputsReplay) {
    const std::filesystem::path folder = std::filesystem::path(SHOUPIN_TEST_DATA) / "fuzz";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        const std::string message = scanAll(path);
        // An empty message, meaning the file read without error, fails here too, because the path
        // is not found in it.
        EXPECT_NE(message.find(path + ": "), std::string::npos) << path << ": " << message;
        ++replayed;
    }
    // Without this an empty folder would pass with nothing tested.
    EXPECT_GT(replayed, 0) << "no fuzzer inputs in " << folder;
}

TEST(HostileInput, MissingFileAndDirectory) {
    EXPECT_NE(scanAll("/nonexistent/shoupin.mdb").find("cannot open"), std::string::npos);
    EXPECT_NE(scanAll(SHOUPIN_TEST_DATA).find("not a regular file"), std::string::npos);
}

// Jet 4 with a non-zero database key: every page but the header is RC4-encrypted with the key
// XOR its page number. The copy must read exactly as the plain file.
TEST(Encryption, Rc4EncryptedPagesReadAsThePlainFile) {
    std::vector<std::uint8_t> bytes = test::readBytes(dataFile("ypml.mdb"));
    const std::uint32_t key = 0x5A17C3E9;
    // The header stores the key under its XOR mask, and the plain key was zero.
    for (int i = 0; i < 4; ++i) bytes[0x3E + i] ^= static_cast<std::uint8_t>(key >> (8 * i));
    // Page 0 stays plain, as the reader needs the key stored there before it can decrypt the rest.
    for (std::size_t page = 1; page < bytes.size() / kPage; ++page) {
        // Page 1, for example, gets 0x5A17C3E8, passed to RC4 low byte first as E8 C3 17 5A.
        const auto pageKey = static_cast<std::uint32_t>(key ^ page);
        const std::array<std::uint8_t, 4> keyBytes = {
            static_cast<std::uint8_t>(pageKey), static_cast<std::uint8_t>(pageKey >> 8),
            static_cast<std::uint8_t>(pageKey >> 16), static_cast<std::uint8_t>(pageKey >> 24)};
        // RC4 XORs a key stream over the data, so the same call encrypts and decrypts. Each page
        // starts a new stream with its own key.
        rc4Apply(keyBytes, std::span(bytes).subspan(page * kPage, kPage));
    }
    const auto plain = Database::open(dataFile("ypml.mdb"), {});
    const auto encrypted = Database::open(test::writeScratch("rc4.mdb", bytes), {});
    Table& plainTable = plain->table("ypml");
    Table& encryptedTable = encrypted->table("ypml");
    const std::vector<RowId> rows = plainTable.rowIds();
    // Encryption moves no row, so the ids must match exactly; stopping here on a difference avoids
    // reading rows by ids the copy lacks.
    ASSERT_EQ(encryptedTable.rowIds(), rows);
    for (const RowId row : rows) EXPECT_EQ(encryptedTable.readRow(row), plainTable.readRow(row));
}

}  // namespace
}  // namespace jet
