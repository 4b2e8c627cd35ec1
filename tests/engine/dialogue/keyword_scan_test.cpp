#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/dialogue/keyword_scan.h"
#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"

namespace tarsel {
namespace {

std::string w(std::string_view utf8)
{
    return utf8_to_cp1251(utf8);
}

LineList list_of(std::initializer_list<const char*> utf8_lines)
{
    std::vector<std::string> lines;
    for (const char* l : utf8_lines)
        lines.push_back(w(l));
    return LineList(std::move(lines));
}

TEST(KeywordScan, ForwardScanWithoutBacktracking)
{
    // clang-format off
    struct Case { const char* keyword; const char* phrase; bool match; };
    const Case cases[] = {
        {"ДУРА", "ТЫ ДУРАК", true},
        {"ДУРА", "ДДУРА", false},        // the second Д breaks «Д» and is not retried
        {" ХАМ", "ТЫ ХАМ", true},
        {" ХАМ", "ХАМ", false},          // no implicit space before the phrase
        {" ХАМ", "ТЫ  ХАМ", false},      // two spaces: the second breaks the match
        {"ГАД ", "ТЫ ГАД", false},       // no implicit space after the phrase
        {"ГАД.", "ТЫ ГАД.", true},
        {" ИМЯ", "КАК ТВОЁ ИМЯ?", true},
        {"ИМЯ ", "КАК ТВОЁ ИМЯ?", false},
        {"ЖИВ", "КАК ПОЖИВАЕШЬ?", true},
        {"ПОПА", "ПОПОПА", false},
        {"МАМУ", "Я ЛЮБЛЮ МАМУ", true},
        {"МАМУ", "МАМАМУ", false},
        {"ЛЮБЛЮ", "ЛЮБЛЮБЛЮ", true},
        {"ЧЕЛОВЕК", "ЧЕЛОВЕЧЕСТВО", false},
        {"?", "ПРИВЕТ", false},
        {"?", "ПРИВЕТ?", true},
        {"?", "?", true},
        {"ПРИВЕТ.", "ПРИВЕТ", false},    // keyword longer than the phrase
        {"ПРИВЕТ", "ПРИВЕТ", true},      // the whole phrase
        {"ПРИВЕТ", "", false},
        {"ДУРА", "дура", false},         // no folding inside the scan
        {"ЁЖ", "ЕЖ", false},
        {"AB", "AAB", false},            // Latin behaves the same way
        {"AB", "XAB", true},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(keyword_scan(w(c.keyword), w(c.phrase)), c.match) << c.keyword << " in " << c.phrase;
}

TEST(KeywordScan, EmptyKeywordMatchesNothing)
{
    EXPECT_FALSE(keyword_scan("", ""));
    EXPECT_FALSE(keyword_scan("", "ANY"));
}

TEST(KeywordScan, LooksOnlyInsideTheViews)
{
    // Bytes just past the views would complete the match.
    const std::string phrase_buf = "XAB";
    const std::string keyword_buf = "ABC";
    EXPECT_FALSE(keyword_scan("AB", std::string_view(phrase_buf.data(), 2)));
    EXPECT_TRUE(keyword_scan(std::string_view(keyword_buf.data(), 2), "ZAB"));
    EXPECT_FALSE(keyword_scan(keyword_buf, "ZAB"));
}

TEST(ListScan, StartsAtLineOneAndReportsTheFirstMatch)
{
    struct Case {
        std::initializer_list<const char*> lines;
        const char* phrase;
        std::optional<std::size_t> hit;
    };
    // clang-format off
    const Case cases[] = {
        {{}, "ПРИВЕТ", std::nullopt},
        {{"ПРИВЕТ"}, "ПРИВЕТ", std::nullopt},                   // line 0 is never tested
        {{"", ""}, "ПРИВЕТ", std::nullopt},                     // empty lines match nothing
        {{"", "", "ВЕТ"}, "ПРИВЕТ", std::size_t{2}},
        {{"", "ПРИ", "X", "Y", "Z", "ВЕТ"}, "ПРИВЕТ", std::size_t{1}},  // 1 and 5 match
        {{"", "X", "Y", "Z", "W", "ВЕТ"}, "ПРИВЕТ", std::size_t{5}},
        {{"", "ПРИВЕТ!"}, "ПРИВЕТ", std::nullopt},
        {{"", "ДУРА", " ХАМ"}, "ДДУРА ХАМ", std::size_t{2}},     // scan rule per line
    };
    // clang-format on
    for (const auto& c : cases) {
        const LineList list = list_of(c.lines);
        EXPECT_EQ(list_scan(list, w(c.phrase)), c.hit) << c.phrase << ", lines " << list.count();
    }
}

// What first_keyword_found() must answer: keyword_scan() of one keyword
// after another.
std::optional<std::size_t> one_by_one(const std::vector<std::string>& keywords, std::string_view phrase)
{
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (keyword_scan(keywords[i], phrase))
            return i;
    }
    return std::nullopt;
}

using Keywords = std::vector<std::string>;

std::optional<std::size_t> first_found(const Keywords& keywords, std::string_view phrase)
{
    return first_keyword_found(
        keywords.size(), [&](std::size_t i) -> std::string_view { return keywords[i]; }, phrase);
}

// The pass that reads the phrase once for all keywords, whatever its length.
std::optional<std::size_t> one_pass(const Keywords& keywords, std::string_view phrase)
{
    return detail::first_found_in_one_pass(
        keywords.size(), [&](std::size_t i) -> std::string_view { return keywords[i]; }, phrase);
}

TEST(FirstKeywordFound, LongPhraseKeepsTheScanRule)
{
    // The cases of the scan rule in a phrase long enough to be read once
    // for all keywords: the filler before it holds no keyword byte, so it
    // changes no answer. Each keyword is tried after one that is never
    // found, and before one that always is.
    const std::string filler(3000, '#');
    // clang-format off
    struct Case { const char* keyword; const char* phrase; bool match; };
    const Case cases[] = {
        {"ДУРА", "ТЫ ДУРАК", true},      {"ДУРА", "ДДУРА", false},
        {" ХАМ", "ТЫ ХАМ", true},        {" ХАМ", "ХАМ", false},
        {" ХАМ", "ТЫ  ХАМ", false},      {"ГАД ", "ТЫ ГАД", false},
        {"ИМЯ ", "КАК ТВОЁ ИМЯ?", false}, {"ЖИВ", "КАК ПОЖИВАЕШЬ?", true},
        {"ПОПА", "ПОПОПА", false},        {"МАМУ", "МАМАМУ", false},
        {"ЛЮБЛЮ", "ЛЮБЛЮБЛЮ", true},      {"ЧЕЛОВЕК", "ЧЕЛОВЕЧЕСТВО", false},
        {"?", "ПРИВЕТ", false},           {"?", "ПРИВЕТ?", true},
        {"ЁЖ", "ЕЖ", false},              {"AB", "AAB", false},
        {"AB", "XAB", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string phrase = filler + w(c.phrase);
        const Keywords keywords = {w("НИКОГДА"), w(c.keyword), "#"};
        EXPECT_EQ(first_found(keywords, phrase), c.match ? 1u : 2u) << c.keyword << " in " << c.phrase;
    }
}

TEST(FirstKeywordFound, OnePassAnswersAsOneKeywordAfterAnother)
{
    // Several keywords against one phrase, where the one pass could go
    // wrong: occurrences that start inside a keyword's own partial match,
    // keywords of 2/3, 4/7 and 8+ bytes sharing their first bytes, the
    // found keyword later in the list than one found further on in the
    // phrase, a one-byte keyword after others, duplicates, keywords at the
    // phrase's very start and end, bytes above 0x7F. Each is also tried
    // after a stretch of filler long enough for first_keyword_found() to
    // take the one pass itself.
    // clang-format off
    struct Case { Keywords keywords; const char* phrase; };
    const std::vector<Case> cases{
        {{"AAB", "AB"}, "AAAB"},  // the scan of "AAB" passes its occurrence by
        {{"AAB", "AB"}, "AAAB AAB"},
        {{"ABA", "BAB"}, "AABABA"},  // found at its second occurrence, which overlaps the first
        {{"ABAB", "BA"}, "ABABAB"},
        {{"ABAC", "ABA"}, "ABABAC"},
        {{"ABCDEFGH", "ABCDEFGX", "ABCD", "AB"}, "ABCDEFGXABCDEFGH"},
        {{"ABCDEFGHIJ", "ABCDEFGHI"}, "ABCDEFGHABCDEFGHIJ"},
        {{"ABCDEFGHIJ", "ABCDEFGHIK", "Q"}, "AABCDEFGHIJ"},
        {{"ABCDEFGHIJ", "ABCDEFGHIK", "Q"}, "XABCDEFGHIK"},
        {{"ZZ", "A"}, "BA ZZ"},
        {{"A", "ZZ"}, "BA ZZ"},
        {{"", "ZZ", "ZZ"}, "ZZZ"},
        {{"ZZZZ", "Z"}, "ZZZ"},                      // longer than the phrase
        {{"XY", "YZ"}, "XYZ"},
        {{"YZ", "XY"}, "XYZ"},
        {{"END", "NO"}, "THE END"},
        {{"THE", "END"}, "THE END"},
        {{"AAAAAAAAB", "AAAAB"}, "AAAAAAAAAAAAAB"},
        {{"AAAAAAAAB", "AAAAB"}, "AAAAAAAAB"},
        {{"ПОПА", "ОПА"}, "ПОПОПА"},
        {{"ДУРА", "УРА", "ДУР"}, "ДДУРА"},
        {{"ДУРА", "ДУРАК"}, "ДДУРА ДУРАК"},
        {{"яю", "юя"}, "яяюя"},  // 0xFF and 0xFE
        {{"аааб", "аб"}, "ааааб"},
    };
    // clang-format on
    const std::string filler(2000, '#');
    for (const Case& c : cases) {
        Keywords keywords;
        for (const std::string& k : c.keywords)
            keywords.push_back(w(k));
        const std::string phrase = w(c.phrase);
        const auto expected = one_by_one(keywords, phrase);
        EXPECT_EQ(one_pass(keywords, phrase), expected) << c.phrase;
        EXPECT_EQ(first_found(keywords, filler + phrase), expected) << c.phrase << " after filler";
        EXPECT_EQ(first_found(keywords, phrase + filler), expected) << c.phrase << " before filler";
    }
}

TEST(FirstKeywordFound, AnswersAsOneKeywordAfterAnother)
{
    // Few distinct bytes, so that partial matches break all the time and
    // occurrences start inside them; keywords cut from the phrase (which
    // occur) and made up (which mostly do not), of every width the one pass
    // files them under; phrases on both sides of the length from which
    // first_keyword_found() reads the phrase once for all keywords, and the
    // one pass itself on every phrase.
    std::mt19937 random(20240611);
    const std::string alphabets[] = {"AAB C", "AB", "\xE0\xE0\xFF\xA8 ", "ABCDEFGH"};
    for (int round = 0; round < 4000; ++round) {
        const std::string& alphabet = alphabets[round % 4];
        const auto text = [&](std::size_t n) {
            std::string s;
            for (std::size_t i = 0; i < n; ++i)
                s += alphabet[random() % alphabet.size()];
            return s;
        };
        const std::size_t size = round % 3 == 0 ? 1 + random() % 40 : 900 + random() % 1500;
        const std::string phrase = text(size);
        Keywords keywords(1 + random() % 16);
        for (std::string& k : keywords) {
            const std::size_t length = random() % 2 ? random() % 5 : random() % 20;  // empty ones too
            if (random() % 2 && length <= phrase.size())
                k = phrase.substr(random() % (phrase.size() - length + 1), length);  // occurs
            else
                k = text(length);
        }
        const auto expected = one_by_one(keywords, phrase);
        ASSERT_EQ(first_found(keywords, phrase), expected)
            << "round " << round << ", phrase " << size << " bytes";
        ASSERT_EQ(one_pass(keywords, phrase), expected)
            << "round " << round << ", phrase " << size << " bytes";
    }
}

}  // namespace
}  // namespace tarsel
