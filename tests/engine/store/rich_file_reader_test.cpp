// A large RTF document is read in two halves at once, the second half on
// the bet that the reader stands at its start as it stood earlier (where the
// file system can read a file at any offset). Whatever
// the document, the lines must be those of one reader reading it through:
// here with small pieces and halves from a small size, so that the halves
// meet in documents where the bet holds and where it is lost.
#include <thread>

#include "engine/store/memory_file_system.h"
#include "engine/store/rich_file_reader.h"
#include "engine_fixture.h"

namespace tarsel::test {
namespace {

constexpr RichReadOptions kSmall{.piece = 4096, .halves_from = 16 * 1024};

const std::string kHeader = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}"
                            "{\\f1\\fnil\\fcharset0 Times;}}\r\n\\uc1\\pard\\f0 ";

// Paragraphs `from` to `to`, one per source line, as a rich-edit control
// writes them.
std::string paragraphs(int from, int to)
{
    std::string s;
    for (int i = from; i < to; ++i)
        s += "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 " + std::to_string(i) + " \\u1076\\'e4\\par\r\n";
    return s;
}

class RichFileReaderTest : public WorkDirTest {
protected:
    LineTable read(std::string_view bytes, RichReadReport* report, std::optional<FileStamp>* stamp = nullptr)
    {
        write_bytes("doc.rtf", bytes);
        return read_rich_file(posix_file_system(), "doc.rtf", dir_ / "doc.rtf", stamp, kSmall, report);
    }
};

TEST_F(RichFileReaderTest, HalvesReadAsOneReaderWould)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back(cp("Строка ") + std::to_string(i) + (i % 7 ? "" : "\t{\\}"));
    std::string binary(120000, '\n');
    binary[100] = '}';
    const std::string early = paragraphs(0, 400);
    const std::string late = paragraphs(400, 3000);

    struct Case {
        const char* what;
        std::string doc;
        bool halves;  // whether the bet holds
    };
    // clang-format off
    const Case cases[] = {
        {"one paragraph per source line", write_rtf(lines), true},
        {"as a rich-edit control writes", kHeader + early + late + "}\r\n" + '\0', true},
        {"a skipped group spans the middle",
         kHeader + early + "{\\*\\comment\r\n" + paragraphs(400, 3000) + "}" + late + "}", false},
        {"the font changes after the first piece", kHeader + early + "\\f1 " + late + "}", false},
        {"the fallback count changes", kHeader + early + "\\uc2 " + late + "}", false},
        {"binary data spans the middle",
         kHeader + early + paragraphs(400, 1200) + "\\bin120000 " + binary + late + "}", false},
        {"text after the document's end", kHeader + early + "}\r\n" + late, false},
        {"paragraphs run over source lines",
         [&] {
             std::string s = kHeader;
             for (int i = 0; i < 3000; ++i)
                 s += "\\'e0 " + std::to_string(i) + "\r\nrest \\par ";
             return s + "}";
         }(),
         false},
    };
    // clang-format on
    const bool cores = std::thread::hardware_concurrency() >= 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.doc.size(), kSmall.halves_from);
        RichReadReport report;
        EXPECT_EQ(read(c.doc, &report), read_rtf(c.doc));
        EXPECT_EQ(report.in_halves, c.halves && cores);

        // A file system read only whole reads the file through in one go.
        MemoryFileSystem memory;
        memory.put("/doc.rtf", c.doc);
        EXPECT_EQ(read_rich_file(memory, "doc.rtf", "/doc.rtf", nullptr, kSmall, &report), read_rtf(c.doc));
        EXPECT_FALSE(report.in_halves);
    }
}

// Plain text is split, also when it is large; a file that stays as it was
// read gives its stamp.
TEST_F(RichFileReaderTest, PlainTextAndStamp)
{
    std::string plain;
    for (int i = 0; i < 5000; ++i)
        plain += cp("Фраза номер ") + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    const std::string utf8 = "\xEF\xBB\xBF" + cp1251_to_utf8(plain);
    for (const std::string& bytes : {plain, utf8}) {
        std::optional<FileStamp> stamp;
        RichReadReport report;
        EXPECT_EQ(read(bytes, &report, &stamp), split_lines(plain));
        EXPECT_FALSE(report.in_halves);
        ASSERT_TRUE(stamp.has_value());
        EXPECT_EQ(stamp->size, static_cast<std::int64_t>(bytes.size()));
    }
}

}  // namespace
}  // namespace tarsel::test
