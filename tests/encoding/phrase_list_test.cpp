/*
 * Parses phrase lists from memory and from disk. Accepted input is judged by its number of
 * entries, refused input by the line and the wording the exception carries. The last test parses
 * the two built-in lists and sets only lower bounds on their sizes.
 */
#include "encoding/phrase_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoding/accurate_initials.h"

namespace {

using encoding::PhraseList;
using encoding::PhraseListError;

TEST(PhraseList, AcceptsCommentsBlankLinesBlanksAndAByteOrderMark) {
    // Of the four lines two count as entries; the comment, the blank line, the blanks around the
    // equals sign and the carriage return must leave no trace.
    const PhraseList list = PhraseList::parse(
        "\xEF\xBB\xBF# words\n\n  重庆 = CQ   # the city\r\n银行=YH\n", "words.txt");
    EXPECT_EQ(list.size(), 2u);
}

TEST(PhraseList, NamesTheLineOfTheFirstBadEntry) {
    struct Bad {
        const char* text;
        std::size_t line;
        const char* says;
    };
    const std::vector<Bad> cases = {
        {"重庆=CQ\n银行YH\n", 2, "expected phrase=CODE"},
        {"重庆=C=Q\n", 1, "expected phrase=CODE"},
        {"\n\n=CQ\n", 3, "empty"},
        {"重庆=C\n", 1, "must be 2 capital letters"},
        {"重庆=cq\n", 1, "must be 2 capital letters"},
        {"重庆=CQX\n", 1, "must be 2 capital letters"},
        {"重A=CQ\n", 1, "not Chinese"},
        {"重\xFF=CQ\n", 1, "not UTF-8"},
        {"# a\n重庆=CQ\n重慶=ZQ\n", 3, "already given on line 2"},
    };
    for (const Bad& bad : cases) {
        try {
            PhraseList::parse(bad.text, "words.txt");
            ADD_FAILURE() << "accepted: " << bad.text;
        } catch (const PhraseListError& error) {
            EXPECT_EQ(error.line(), bad.line) << bad.text;
            const std::string what = error.what();
            EXPECT_NE(what.find("words.txt, line " + std::to_string(bad.line) + ": "),
                      std::string::npos)
                << what;
            EXPECT_NE(what.find(bad.says), std::string::npos) << what;
        }
    }
}

TEST(PhraseList, LoadsAFileAndRefusesAMissingOne) {
    const auto path = std::filesystem::temp_directory_path() / "shoupin_phrase_list_test.txt";
    // The temporary stream closes at the end of this statement, so load finds the text written.
    std::ofstream(path) << "重庆=CQ\n";
    EXPECT_EQ(PhraseList::load(path).size(), 1u);
    std::filesystem::remove(path);
    EXPECT_THROW(PhraseList::load(path), std::runtime_error);
}

TEST(PhraseList, TheBuiltInListsParse) {
    EXPECT_GT(encoding::builtinPhrases().size(), 500u);
    EXPECT_GT(encoding::builtinSurnames().size(), 50u);
}

}  // namespace
