// The JSON Lines writer: every kind of character a text may hold, at every place in the steps
// the writer takes, and numbers at the edges of their types.
#include "json_row_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// The line the writer makes of one value in a column named "v".
std::string lineOf(const jet::Value& value) {
    // open_memstream allocates this buffer and keeps the pointer and size up to date only on
    // fflush or fclose, so neither may be read before then.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    {
        // Declared before the writer so that it outlives it. The inner block ends the writer's
        // life while the stream is still open, and since nothing here calls flush, the whole line
        // must have reached the stream by then.
        const std::vector<jet::Column> columns = {jet::Column{.name = "v"}};
        cli::JsonRowWriter writer(out, columns);
        writer.write({value});
    }
    std::fclose(out);
    // Built from the size rather than up to a terminator, so a stray zero byte in the output would
    // show up in the comparison.
    std::string line(data, size);
    // The stream's buffer belongs to the caller once the stream is closed, and it came from
    // malloc.
    std::free(data);
    return line;
}

struct TextCase {
    std::u16string text;
    std::string json;  // between the quotes
};

TEST(JsonRowWriter, WritesTextAsEscapedUtf8) {
    // A surrogate without its partner becomes U+FFFD, the bytes EF BF BD. In D800 D800 DC00 the
    // first unit stands alone and is replaced, while the other two pair up as U+10000, F0 90 80
    // 80. Some literals are split because a hex escape would otherwise swallow the letters after
    // it, and the text with a zero inside needs its length given.
    const std::vector<TextCase> cases = {
        {u"", ""},
        {u"abc", "abc"},
        {u"abcd", "abcd"},
        {u"0.5g*12", "0.5g*12"},
        {u"abcdefghi", "abcdefghi"},
        {u" !#~\x7f", " !#~\x7f"},
        {u"a\"bcdefg", "a\\\"bcdefg"},
        {u"\"#ab", "\\\"#ab"},
        {u"abc\\def", "abc\\\\def"},
        {u"abcdefg\n", "abcdefg\\n"},
        {u"\r\tab", "\\r\\tab"},
        {std::u16string(u"a\0bc", 4), "a\\u0000bc"},
        {u"\x01\x1f\x20x", "\\u0001\\u001f x"},
        {u"é", "\xC3\xA9"},
        {u"\u0080\u07ff", "\xC2\x80\xDF\xBF"},
        {u"\u0800\ud7ff\ue000\uffff", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {u"abc\u00e9defg",
         "abc\xC3\xA9"
         "defg"},
        {u"\u8022abc",
         "\xE8\x80\xA2"
         "abc"},
        {u"紫宙部乾注射液0.5g*12", "紫宙部乾注射液0.5g*12"},
        {u"盒", "盒"},
        {u"感冒灵😀颗粒", "感冒灵😀颗粒"},
        {u"ab\xd800", "ab\xEF\xBF\xBD"},
        {u"\xdc00xyz", "\xEF\xBF\xBDxyz"},
        {u"\xd800\xd800\xdc00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(lineOf(c.text), "{\"v\":\"" + c.json + "\"}\n") << c.json;
    }
}

struct NumberCase {
    // The alternative held matters as well as the number: integers are expected bare, Currency in
    // quotes.
    jet::Value value;
    std::string json;
};

TEST(JsonRowWriter, WritesNumbersWhole) {
    // Currency counts ten-thousandths, so 12345678 gives 1234.5678 and -1 gives -0.0001, its sign
    // kept though the whole part is zero. The lowest 64-bit values have no positive counterpart in
    // their own type, so negating them there would overflow.
    const std::vector<NumberCase> cases = {
        {std::int32_t{0}, "0"},
        {std::int32_t{9}, "9"},
        {std::int32_t{10}, "10"},
        {std::int32_t{-1}, "-1"},
        {std::int32_t{99}, "99"},
        {std::int32_t{100}, "100"},
        {std::int32_t{199999}, "199999"},
        {std::int32_t{9999999}, "9999999"},
        {std::int32_t{10000000}, "10000000"},
        {std::int32_t{99999999}, "99999999"},
        {std::int32_t{100000000}, "100000000"},
        {std::int32_t{-1073741824}, "-1073741824"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::int16_t{-32768}, "-32768"},
        {std::uint8_t{255}, "255"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {jet::Currency{0}, "\"0.0000\""},
        {jet::Currency{-1}, "\"-0.0001\""},
        {jet::Currency{10000}, "\"1.0000\""},
        {jet::Currency{12345678}, "\"1234.5678\""},
        {jet::Currency{-99990000}, "\"-9999.0000\""},
        {jet::Currency{std::numeric_limits<std::int64_t>::min()}, "\"-922337203685477.5808\""},
        {jet::Currency{std::numeric_limits<std::int64_t>::max()}, "\"922337203685477.5807\""},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(lineOf(c.value), "{\"v\":" + c.json + "}\n") << c.json;
    }
}

// A writer that grows holds its rows, however many, until flushed, and drops what it holds when
// it goes without: a batch of rows reaches the output only in its turn, and whole.
TEST(JsonRowWriter, GrowingHoldsItsRowsUntilFlushed) {
    struct Case {
        std::size_t rows;
        bool flushed;
    };
    const std::u16string text(300, u'\u4e2d');  // 900 bytes of UTF-8 a row
    std::string line = "{\"v\":\"";
    // These three bytes are U+4E2D in UTF-8. With 6 bytes before the text and 3 after, a row is
    // 909 bytes, so 200 rows come to 181800.
    for (std::size_t i = 0; i < text.size(); ++i) line += "\xE4\xB8\xAD";
    line += "\"}\n";
    for (const Case c : {Case{1, true}, Case{200, true}, Case{200, false}}) {
        char* data = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&data, &size);
        {
            const std::vector<jet::Column> columns = {jet::Column{.name = "v"}};
            cli::JsonRowWriter writer(out, columns, cli::JsonRowWriter::WhenFull::Grow);
            for (std::size_t row = 0; row < c.rows; ++row) writer.write({text});
            // Pushes out anything stdio itself holds and updates size, so a zero below means the
            // writer has passed nothing on.
            std::fflush(out);
            EXPECT_EQ(size, 0u) << c.rows << " rows written before the flush";
            if (c.flushed) writer.flush();
        }
        // Closed only after the writer is gone, so anything its destructor wrote would be counted
        // too.
        std::fclose(out);
        std::string expected;
        // Without a flush the loop never runs and expected stays empty.
        for (std::size_t row = 0; c.flushed && row < c.rows; ++row) expected += line;
        EXPECT_EQ(std::string(data, size), expected) << c.rows << " rows";
        std::free(data);
    }
}

}  // namespace
