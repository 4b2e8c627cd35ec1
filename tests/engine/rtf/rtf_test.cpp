/*
 * Tests the RTF writer and reader: round trips of `write_rtf` and `read_rtf` over every byte value
 * and over line shapes, the form of the written document, and reading what rich-edit controls,
 * word processors and hostile input produce. Further cases cover code pages and font character
 * sets, the table, page, section and list-label rules, and the two interfaces that read into
 * caller buffers. `RtfDocuments` runs in a scratch folder that is the current directory, so
 * `LineList::load_rich` finds `Base\\Words.Dat` there through the engine context. The last test
 * checks that a whole document, the same document with a source line break after every token, and
 * `RtfPieceReader` fed in random pieces all give the same lines.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "engine/rtf/rtf.h"
#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"
#include "io_test_support.h"

namespace tarsel {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// What a rich-edit control writes before the first paragraph of
// Windows-1251 text.
const std::string kRichEditHeader =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 MS Sans Serif;}}\r\n"
    "{\\colortbl ;\\red0\\green0\\blue0;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\cf1\\lang1049\\f0\\fs16 ";

// The lines include CR, LF, NUL, braces and backslash, alone and inside a 256-byte and a 512-byte
// line, so every byte that RTF syntax or the line split gives a meaning must be escaped and read
// back as plain text.
TEST(Rtf, EveryByteValueReadsBackUnchanged)
{
    Lines lines;
    std::string all;
    for (int b = 0; b < 256; ++b) {
        lines.push_back(std::string(1, static_cast<char>(b)));
        all += static_cast<char>(b);
    }
    lines.push_back(all);
    lines.push_back(all + all);
    EXPECT_EQ(read_rtf(write_rtf(lines)), lines);
}

// The "1" line followed by a line starting with "-2" checks that digits right after a paragraph
// end are read as text, not as a numeric parameter of the preceding control word.
TEST(Rtf, LineStructureSurvivesTheRoundTrip)
{
    // clang-format off
    const Lines cases[] = {
        {},
        {""},
        {"", ""},
        {"a", ""},
        {"", "a"},
        {"   three leading spaces", "trailing  "},
        {" "},
        {"\\par", "{\\*\\fonttbl}", "\\'e0", "\\u1055?"},  // RTF lookalikes are plain text
        {"\t", "a\tb", "\t\t "},
        {"1", "-2 digits right after a paragraph"},
        {std::string(100000, '\xE0')},
    };
    // clang-format on
    for (const auto& lines : cases)
        EXPECT_EQ(read_rtf(write_rtf(lines)), lines) << testing::PrintToString(lines);
}

TEST(Rtf, WrittenDocumentIsSevenBitRtfWithUnicodeAndCodePageFallbacks)
{
    const std::string doc = write_rtf({"\xCF\xF0\xE8\xE2\xE5\xF2", "x"});
    EXPECT_TRUE(is_rtf(doc));
    EXPECT_NE(doc.find("\\ansicpg1251"), std::string::npos);
    EXPECT_NE(doc.find("\\fcharset204 MS Sans Serif;"), std::string::npos);
    EXPECT_NE(doc.find("\\fs16"), std::string::npos);  // 8 pt
    EXPECT_NE(doc.find("\\uc1"), std::string::npos);
    EXPECT_NE(doc.find("\\u1055\\'cf\\u1088\\'f0\\u1080\\'e8\\u1074\\'e2\\u1077\\'e5\\u1090\\'f2\\par"),
              std::string::npos);
    // The generator entry follows the font table and comes before any text.
    const std::size_t fonts = doc.find("{\\fonttbl");
    const std::size_t generator = doc.find("{\\*\\generator Tarsel");
    ASSERT_NE(fonts, std::string::npos);
    ASSERT_NE(generator, std::string::npos);
    EXPECT_LT(fonts, generator);
    EXPECT_LT(generator, doc.find("\\u1055"));
    // The generator destination holds one name that ends in a semicolon, and the group closes
    // right after it: the first ';' after the generator is directly followed by '}'.
    EXPECT_EQ(doc.find(';', generator) + 1, doc.find('}', generator));
    // Every byte of the document is printable ASCII or CR/LF, so 8-bit text can reach the file
    // only through escapes.
    for (char c : doc) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE((b >= 0x20 && b < 0x7F) || c == '\r' || c == '\n') << int(b);
    }
}

TEST(Rtf, UnicodeOnlyAndCodePageOnlyReadersBothGetTheText)
{
    // Every byte value, read the way a reader that goes by \uN alone does
    // (the fallback replaced by "?"), and the way one that knows no \uN does
    // (\uN dropped, the \'xx fallback taken).
    std::string all;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            all += static_cast<char>(b);
    }
    const Lines lines{all, "\xC0 \xFF\xA8\xB8\xB9\x88\x98"};
    const std::string doc = write_rtf(lines);
    const std::string unicode_only =
        std::regex_replace(doc, std::regex(R"((\\u-?[0-9]+)\\'[0-9a-f]{2})"), "$1?");
    const std::string code_page_only = std::regex_replace(doc, std::regex(R"(\\u-?[0-9]+)"), "");
    // These checks prove that each regex changed something, so the equality checks below really
    // exercise the two reader paths and not the untouched document.
    EXPECT_NE(unicode_only, doc);
    EXPECT_NE(code_page_only, doc);
    EXPECT_EQ(read_rtf(unicode_only), lines);
    EXPECT_EQ(read_rtf(code_page_only), lines);
}

TEST(Rtf, IsRtfLooksAtTheStartOnly)
{
    // clang-format off
    struct Case { std::string bytes; bool rtf; };
    // Spaces, tabs, CR and LF may come before "{\rtf", and "{\rtf" with no version digit counts.
    // The control word is case-sensitive, and any other first byte rejects the input.
    const Case cases[] = {
        {"{\\rtf1\\ansi}", true},
        {" \t\r\n{\\rtf1", true},
        {"{\\rtf", true},
        {"", false},
        {"{\\rt", false},
        {"{\\RTF1", false},
        {"x{\\rtf1", false},
        {"\xC7\xC0\xC3\xCE\xCB\xCE\xC2\xCE\xCA\r\n", false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(is_rtf(c.bytes), c.rtf) << c.bytes;
}

TEST(Rtf, ReadsWhatRichEditAndWordProcessorsWrite)
{
    // clang-format off
    struct Case { const char* what; std::string rtf; Lines lines; };
    const Case cases[] = {
        {"rich edit: hex escapes, final \\par, trailing NUL",
         kRichEditHeader + "\\'c7\\'c0\\'c3\\'ce\\'cb\\'ce\\'c2\\'ce\\'ca\\par\r\n"
                           "\\'cf\\'d0\\'c8\\'c2\\'c5\\'d2.^1\\par\r\n}\r\n\0"s,
         {"\xC7\xC0\xC3\xCE\xCB\xCE\xC2\xCE\xCA", "\xCF\xD0\xC8\xC2\xC5\xD2.^1"}},
        {"leading spaces, empty paragraphs, escapes, tab, \\line",
         kRichEditHeader + "   \\'e0\\par\r\n\\par\r\n\\par  x\\tab y\\{\\}\\\\\\line z\\par\r\n}"s,
         {"   \xE0", "", "", " x\ty{}\\", "z"}},
        {"source line breaks anywhere, upper-case hex, no final \\par",
         kRichEditHeader + "\\'cf\\'f0\r\n\\'E8\\'E2\r\n\\'e5\\'f2\\par\r\nla\r\nst\r\n}"s,
         {"\xCF\xF0\xE8\xE2\xE5\xF2", "last"}},
        {"\\u with fallbacks, \\uc0 and \\uc2, negative N",
         "{\\rtf1\\ansi\\ansicpg1252\\uc1 \\u1055?\\u1088\\'f0\\u8470?"
         "{\\uc0 \\u1080}\\u1074?{\\uc2\\u1077\\'e5\\'e5}\\u-1?\\u1090 ?\\par}"s,
         {"\xCF\xF0\xB9\xE8\xE2\xE5?\xF2"}},
        {"ignorable destinations and binary data",
         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\*\\unknown{x}y}"
         "{\\*\\pgdsctbl {\\pgdsc0 Default;}}\\pard\\plain "
         "{\\pntext\\f0\\'b7\\tab}a{\\pict\\wmetafile8 0102ff}b{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt c}}"
         "\\bin3 {}}d{\\*\\bkmkstart m}\\par}"s,
         {"abcd"}},
        {"word processor: nested formatting groups, \\uc1 fallbacks, \\rquote",
         "{\\rtf1\\ansi\\deff4\\adeflang1025\r\n{\\fonttbl{\\f4\\froman\\fprq2\\fcharset204 Times;}}\r\n"
         "{\\*\\generator LO;}\\pard\\plain \\s0{\\rtlch \\ltrch\\loch \\u1044\\'c4\\u1072\\'e0}"
         "{\\loch  \\rquote}\r\n\\par \\pard\\plain \\s0{\\loch\\f4 \\u1085\\'ed\\u1077\\'e5\\u1090\\'f2}\r\n\\par }"s,
         {"\xC4\xE0 \x92", "\xED\xE5\xF2"}},
        {"invalid hex escapes are dropped",
         "{\\rtf1 a\\'zzb\\'4c\\'4\\par}"s,
         {"azzbL"}},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(read_rtf(c.rtf), c.lines) << c.what;
}

TEST(Rtf, HostileInputGivesADefinedResult)
{
    const std::string deep_open(100000, '{');
    const std::string deep_close(100000, '}');
    // clang-format off
    struct Case { const char* what; std::string rtf; Lines lines; };
    const Case cases[] = {
        {"unclosed document", "{\\rtf1 abc\\par de", {"abc", "de"}},
        {"stray closing braces end the document", "{\\rtf1 a}}b}\\par c", {"a"}},
        {"text before and after the document", "junk{\\rtf1 a\\par}\\par more{b}", {"a"}},
        {"NUL bytes inside", "{\\rtf1 a\0b\\par\0}"s, {"ab"}},
        {"backslash at the end", "{\\rtf1 a\\", {"a"}},
        {"\\bin longer than the input", "{\\rtf1 a\\bin99999999999999 }}}", {"a"}},
        {"\\bin with a negative length", "{\\rtf1 a\\bin-5 b}", {"ab"}},
        {"100000 nested groups", "{\\rtf1 " + deep_open + "x" + deep_close + "y}", {"xy"}},
        {"100000 unclosed groups", "{\\rtf1 " + deep_open + "x\\par", {"x"}},
        {"ignorable group deeper than the saved depth",
         "{\\rtf1 " + deep_open + "{\\*\\x hidden}" + deep_close + "y}", {"y"}},
        {"huge numbers", "{\\rtf1 \\uc99999999999 \\u99999999999 a\\u-99999999999 b}", {"?"}},
        {"not RTF at all", "plain\r\ntext", {}},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(read_rtf(c.rtf), c.lines) << c.what;
}

// After a 10 MiB line round-trips, random bytes after an RTF header must read without a crash and
// produce no more text than the input holds.
TEST(Rtf, TenMegabyteLineAndRandomBytes)
{
    const Lines big{std::string(10 * 1024 * 1024, '\xF0'), "end"};
    EXPECT_EQ(read_rtf(write_rtf(big)), big);

    // Random bytes inside a document: no crash, and no more text than input.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20; ++round) {
        std::string doc = "{\\rtf1 ";
        for (int i = 0; i < 50000; ++i)
            doc += static_cast<char>(byte(gen));
        // Each line's end is counted as one byte, so empty lines count too.
        std::size_t out = 0;
        for (const auto& line : read_rtf(doc))
            out += line.size() + 1;
        EXPECT_LE(out, doc.size());
    }
}

TEST(Rtf, TextIsReadInTheDeclaredCodePage)
{
    // Four fonts, each declaring its own character set or code page, so that the font in effect
    // decides how `\'xx` bytes are read.
    const std::string kFonts =
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset204 Arial CYR;}"
        "{\\f2\\fnil\\cpg20866 KOI;}{\\f3\\fnil\\fcharset238 Arial CE;}}";
    // clang-format off
    struct Case { const char* what; std::string rtf; std::string text; };
    // A character with no Windows-1251 byte reads as '?', and raw 8-bit source bytes are read in
    // the declared code page. With `\deff1`, "\'cf{\f0\'cf}\'cf\plain\'cf" gives CF, ?, CF, CF:
    // the group restores the default font, and `\plain` returns to it. A double-byte character, a
    // surrogate pair and each lone surrogate are each one '?'.
    const Case cases[] = {
        {"Western file", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'93q\\'94\\par}", "caf? \x93q\x94"},
        {"no code page declared: Windows-1251", "{\\rtf1\\ansi \\'cf\\'f0\\'e8\\par}", "\xCF\xF0\xE8"},
        {"unknown code page: Windows-1251", "{\\rtf1\\ansi\\ansicpg99999 \\'cf\\par}", "\xCF"},
        {"8-bit bytes in the source", "{\\rtf1\\ansi\\ansicpg1252 caf\xE9\\par}", "caf?"},
        {"DOS Cyrillic", "{\\rtf1\\pc\\ansicpg866 \\'8f\\'e0\\'a8\\'f1\\par}", "\xCF\xF0\xE8\xB8"},
        {"Mac", "{\\rtf1\\mac \\'8e\\'a5\\par}", "?\x95"},
        {"Central European: what Windows-1251 shares", "{\\rtf1\\ansi\\ansicpg1250 \\'a7\\'9a\\par}", "\xA7?"},
        {"a font's character set wins over the document's code page",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0" + kFonts + "\\f1\\'cf\\'f0\\f0\\'e9\\f2\\'f0\\'d2\\f3\\'e8\\par}",
         "\xCF\xF0?\xCF\xF0?"},
        {"the default font's", "{\\rtf1\\ansi\\ansicpg1252\\deff1" + kFonts + "\\'cf{\\f0\\'cf}\\'cf\\plain\\'cf\\par}",
         "\xCF?\xCF\xCF"},
        {"a group restores the font, \\plain resets it",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0" + kFonts + "{\\f1\\'cf}\\'cf\\f1\\'cf\\plain\\'cf\\par}",
         "\xCF?\xCF?"},
        {"double-byte code page: one ? a character",
         "{\\rtf1\\ansi\\ansicpg932 a\\'82\\'a0b\\'81@c\\par}", "a?b?c"},
        {"\\u fallbacks of a double-byte code page",
         "{\\rtf1\\ansi\\ansicpg932\\uc2 \\u12354\\'82\\'a0\\u1055\\'83\\'4f!\\par}", "?\xCF!"},
        {"a character beyond 16 bits is one ?",
         "{\\rtf1 a\\u-10179?\\u-8704?b\\u55357?\\u56832?c\\par}", "a?b?c"},
        {"lone surrogates", "{\\rtf1 a\\u55357?b\\u56832?c\\u55357?\\u55357?\\par}", "a?b?c??"},
        {"Unicode spaces are spaces",
         "{\\rtf1 a\\u8194?\\u8195?\\u8198?\\u8201?b \\u8198\\'20 c\\u8203?\\par}", "a    b   c?"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(read_rtf(c.rtf), Lines{c.text}) << c.what;
}

TEST(Rtf, CellsPagesAndSectionsEndLinesListLabelsAreNoText)
{
    // clang-format off
    struct Case { const char* what; std::string body; Lines lines; };
    // `\cell` ends a line, and a `\row` right after a `\cell` adds none. In "one\par\page
    // two\par\page\page three", a `\page` right after a line end adds nothing but the second one
    // adds an empty line; `\sect` after `\par` also adds nothing. List labels in `\listtext`,
    // `\*\listtext` and `\pntext` are dropped.
    const Case cases[] = {
        {"table then paragraph",
         "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row\\pard c\\par", {"a", "b", "c"}},
        {"empty cells", "\\trowd\\pard\\intbl\\cell x\\cell\\row", {"", "x"}},
        {"paragraph ended inside a cell", "{\\pard\\intbl a\\par}\\cell{\\pard\\intbl b\\par}\\cell\\row",
         {"a", "", "b", ""}},
        {"nested tables", "\\pard\\intbl\\itap2 a\\nestcell{\\*\\nesttableprops\\trowd\\nestrow}b\\cell\\row",
         {"a", "b"}},
        {"page break", "one\\page two\\par", {"one", "two"}},
        {"page break on an empty line", "one\\par\\page two\\par\\page\\page three\\par", {"one", "two", "", "three"}},
        {"section break", "one\\sect two\\par\\sect\\sectd three\\par", {"one", "two", "three"}},
        {"list labels",
         "{\\listtext\\pard\\plain\\f1 \\u8226\\'95\\tab}one\\par{\\*\\listtext 2.\\tab}two\\par"
         "{\\pntext\\f1\\'b7\\tab}three\\par",
         {"one", "two", "three"}},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(read_rtf("{\\rtf1\\ansi " + c.body + "}"), c.lines) << c.what;
}

// The documents in data/documents, read the way every rich-text list reads
// a file.
class RtfDocuments : public io_test::ScratchDirTest {};

TEST_F(RtfDocuments, WhatWordProcessorsWroteReadsAsTheyShowIt)
{
    const std::vector<const char*> knowledge = {
        "Заголовок базы знаний",
        "КАК ДЕЛА?^Хорошо.;А у тебя как?;",
        "ПРИВЕТ.^Привет!;Здравствуй, друг.;",
        "ЧТО  ДЕЛАЕШЬ?^Читаю «Войну и мир» — медленно.;",
        "USER:     Привет  как  дела?",
        "CPU:     Хорошо.",
        "№ 5, Ёлка, ёж, 100 €, {скобки} и \\ черта",
        "",
        "после пустой строки",
    };
    // A document of ours that named no generator: LibreOffice turned every
    // space of a run into U+2006 and a space, which read as two spaces.
    std::vector<const char*> resaved_old = knowledge;
    // Each single space in these lines reads as two, so a run of n spaces becomes 2n: two become
    // four, five become ten, two-space gaps become four.
    resaved_old[3] = "ЧТО    ДЕЛАЕШЬ?^Читаю «Войну и мир» — медленно.;";
    resaved_old[4] = "USER:          Привет    как    дела?";
    resaved_old[5] = "CPU:          Хорошо.";
    const std::vector<const char*> table_list = {
        "КАК ДЕЛА?^Хорошо.;А у тебя как?;",
        "один",
        "два",
        "три",
        "четыре",
        "После таблицы",
        "первый пункт",
        "второй",
        "раз",
        "два",
        "caf? two spaces five",
        "новая страница",
    };
    // The same content written by AbiWord yields an extra empty paragraph after the table and two
    // more at the end.
    std::vector<const char*> abiword_table_list = table_list;
    abiword_table_list.insert(abiword_table_list.begin() + 5, "");  // its empty paragraph after the table
    abiword_table_list.insert(abiword_table_list.end(), {"", ""});

    // clang-format off
    struct Case { const char* file; std::vector<const char*> lines; };
    // The .txt case expects the same lines as the RTF resave, so `load_rich` also reads a file
    // that is not RTF as plain lines.
    const Case cases[] = {
        {"libreoffice_resaved.rtf", knowledge},
        {"libreoffice_resaved_old.rtf", resaved_old},
        {"libreoffice_text.txt", knowledge},
        {"libreoffice_table_list.rtf", table_list},
        {"abiword_table_list.rtf", abiword_table_list},
        {"abiword_page_break.rtf", {"один", "два", "три", "четыре   пять"}},
        {"pandoc.rtf",
         {"КАК ДЕЛА?^Хорошо.;А у тебя как?;", "•\tпервый пункт", "•\tвторой", "1.\tраз", "2.\tдва",
          "один", "", "два", "", "три", "", "четыре", "", "", "caf? — “quotes” ? end"}},
        {"rtf_writer.rtf", {"КАК ДЕЛА?^Хорошо.;А у тебя как?;", "Жирный и обычный", "caf? cr?me"}},
    };
    // clang-format on
    const std::filesystem::path source = std::filesystem::path(TARSEL_TEST_DATA_DIR) / "documents";
    for (const auto& c : cases) {
        // Each document is copied over `Base/Words.Dat` in the scratch folder, which is the
        // current directory, so the engine path `Base\\Words.Dat` resolves to it through the
        // context.
        std::filesystem::create_directories("Base");
        std::filesystem::copy_file(source / c.file, "Base/Words.Dat",
                                   std::filesystem::copy_options::overwrite_existing);
        LineList list;
        list.load_rich(context, "Base\\Words.Dat");
        Lines expected;
        for (const char* line : c.lines)
            expected.push_back(utf8_to_cp1251(line));
        EXPECT_EQ(list.lines(), expected) << c.file;
    }
}

// LibreOffice opens and saves a document of ours and gives back the same
// lines, runs of spaces included.
TEST_F(RtfDocuments, LibreOfficeKeepsTheLinesOfADocumentWeWrote)
{
    // The test skips itself unless the shell finds an `soffice` command.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const Lines lines = {
        utf8_to_cp1251("Заголовок"),
        utf8_to_cp1251("КАК  ДЕЛА?^Хорошо.;А у тебя как?;"),
        utf8_to_cp1251("USER:     Привет «ёж» — № 5"),
        "",
        "  {\\par}\ttab ^;",
    };
    std::filesystem::create_directories("in");
    {
        std::ofstream out("in/Words.rtf", std::ios::binary);
        out << write_rtf(lines);
    }
    // A profile folder inside the scratch folder keeps the conversion away from the home
    // LibreOffice profile and is removed with the scratch folder.
    const std::filesystem::path profile = dir() / "profile";
    const std::string command = "soffice --headless --norestore \"-env:UserInstallation=file://" +
        profile.string() + "\" --convert-to rtf --outdir out in/Words.rtf >/dev/null 2>&1";
    // `std::system` returns 0 only when the converter ran and exited with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string saved = get("out/Words.rtf");
    ASSERT_TRUE(is_rtf(saved));
    EXPECT_NE(saved.find("LibreOffice"), std::string::npos);  // really its document, not a copy
    EXPECT_EQ(read_rtf(saved), lines);
}

TEST(Rtf, ReadsIntoOneBufferWithLineEnds)
{
    // `read_rtf` appends to the caller's text and adds one entry per line to `ends`: the offset in
    // the text where that line ends. Starting from "kept" and {4}, the lines of 3, 0, 2 and 1
    // bytes add 7, 7, 9 and 10.
    const std::string doc = write_rtf({"\xCF\xF0\xE8", "", "ab", "\xFF"});
    std::string text = "kept";
    std::vector<std::size_t> ends = {4};
    read_rtf(doc, text, ends);
    EXPECT_EQ(text,
              "kept\xCF\xF0\xE8"
              "ab\xFF");
    EXPECT_EQ(ends, (std::vector<std::size_t>{4, 7, 7, 9, 10}));

    // The piece reader on the caller's buffers, fed in odd pieces.
    std::string text2 = "x";
    std::vector<std::size_t> ends2;
    // The same reader on new buffers: `ends2` starts empty, and after the "x" already in `text2`
    // the lines end at 4, 4, 6 and 7. Pieces of 7 bytes cut escapes and control words in two.
    RtfPieceReader reader(text2, ends2);
    for (std::size_t i = 0; i < doc.size(); i += 7)
        reader.feed(std::string_view(doc).substr(i, 7));
    EXPECT_EQ(reader.finish(), (Lines{"\xCF\xF0\xE8", "", "ab", "\xFF"}));
    EXPECT_EQ(text2,
              "x\xCF\xF0\xE8"
              "ab\xFF");
    EXPECT_EQ(ends2, (std::vector<std::size_t>{4, 4, 6, 7}));
}

// Documents made of random tokens read the same whole, in pieces, and with
// a source line break between every two tokens (which is no text, so the
// tokens' meaning must not change: the reader's shortcuts for runs of text
// and \uN fallbacks must agree with its general rules).
TEST(Rtf, RandomTokensReadTheSameHoweverTheSourceIsCut)
{
    const std::vector<std::string> tokens = {
        "abc ",
        "\\'cf",
        "\\'e0",
        "\\'4 ",
        "\\u1055 ",
        "\\u1088\\'f0",
        "\\u1090?",
        "\\u8198 ",
        "\\u-10179 ",
        "\\u-8704 ",
        "\\u55357 ",
        "\\uc0 ",
        "\\uc1 ",
        "\\uc2 ",
        "{",
        "}",
        "{\\*\\x ",
        "{\\fonttbl ",
        "{\\f1\\fcharset238 ",
        "\\f1 ",
        "\\f0 ",
        "\\plain ",
        "\\par ",
        "\\line ",
        "\\cell ",
        "\\row ",
        "\\page ",
        "\\sect ",
        "\\tab ",
        "\\~",
        "\\{",
        "\\\\",
        "\\ansicpg1252 ",
        "\\ansicpg1251 ",
        "\\ansicpg932 ",
        "\\bin2 xy",
        "\\emdash ",
        "\xE9",
        "?",
        "5",
    };
    std::mt19937 gen(2024);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    for (int round = 0; round < 40; ++round) {
        std::string whole = "{\\rtf1 ";
        std::string broken = "{\\rtf1 \r\n";
        // A token starting with '{' opens a group and "}" closes one. A "}" at depth 0 is skipped,
        // because closing the outer group would end the document and leave the rest unread.
        int depth = 0;  // the document's group is never closed early
        for (int i = 0; i < 30000; ++i) {
            const std::string& t = tokens[pick(gen)];
            if (t == "}" && depth == 0)
                continue;
            depth += t[0] == '{' ? 1 : t == "}" ? -1 : 0;
            whole += t;
            // The broken copy puts CR LF after every token, even after the binary bytes of "\bin2
            // xy", where they fall outside the two counted bytes.
            broken += t + "\r\n";
        }
        const Lines lines = read_rtf(whole);
        ASSERT_EQ(read_rtf(broken), lines) << "round " << round;

        RtfPieceReader pieces;
        // Random piece sizes from 1 to 100000 bytes; the last piece is cut short by `substr` at
        // the end of the document.
        std::uniform_int_distribution<std::size_t> size(1, 100000);
        for (std::size_t i = 0; i < broken.size();) {
            const std::size_t n = size(gen);
            pieces.feed(std::string_view(broken).substr(i, n));
            i += n;
        }
        ASSERT_EQ(pieces.finish(), lines) << "round " << round;
    }
}

}  // namespace
}  // namespace tarsel
