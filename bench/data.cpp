/*
 * Builds the benchmark data set deterministically: phrases drawn from a fixed word list by the
 * xorshift generator, a knowledge base and two pools written either as a rich-edit control's RTF
 * or through this program's writer, and four small fixed pools. prepare writes everything, reads
 * the three large files back through the program's RTF reader and only then writes its completion
 * marker. copy_tree, sync_folder_tree and wait_settled ready a working copy before a figure is
 * taken. A phrase that the built-in rude-word or topic lists would match is drawn again.
 */
#include "bench/data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "bench/common.h"
#include "engine/dialogue/keyword_scan.h"
#include "engine/dialogue/word_lists.h"
#include "engine/rtf/rtf.h"
#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"
#include "engine/text/phrase.h"

namespace tarsel::bench {

namespace fs = std::filesystem;

namespace {

// Everyday Russian words; phrases are drawn from them.
// clang-format off
constexpr const char* kWords[] = {
    "я", "ты", "он", "она", "мы", "вы", "они", "это", "тот", "так", "как", "что", "где", "когда",
    "почему", "зачем", "очень", "тоже", "уже", "ещё", "всегда", "иногда", "сегодня", "завтра",
    "вчера", "утром", "вечером", "дома", "на", "в", "с", "у", "о", "по", "за", "из", "к", "и", "а",
    "но", "или", "не", "да", "нет", "хорошо", "плохо", "весело", "грустно", "интересно", "скучно",
    "думаю", "знаю", "люблю", "хочу", "могу", "буду", "было", "будет", "читать", "гулять",
    "работать", "спать", "смотреть", "слушать", "говорить", "рассказать", "понимать", "помнить",
    "книгу", "фильм", "музыку", "погода", "солнце", "дождь", "снег", "лето", "зима", "весна",
    "осень", "город", "улица", "парк", "море", "лес", "река", "дорога", "машина", "поезд", "друг",
    "подруга", "мама", "папа", "брат", "сестра", "кошка", "собака", "чай", "кофе", "хлеб", "суп",
    "обед", "ужин", "завтрак", "работа", "школа", "учёба", "время", "день", "ночь", "неделя",
    "месяц", "год", "жизнь", "мир", "дело", "слово", "вопрос", "ответ", "правда", "мысль",
    "новый", "старый", "большой", "маленький", "красивый", "тёплый", "холодный", "быстро",
    "медленно", "вместе", "опять", "совсем", "немного", "много", "давно", "скоро", "потом",
    "сначала", "конечно", "наверное", "просто", "вообще", "сейчас", "здесь", "там", "туда",
};
// clang-format on
constexpr std::size_t kWordCount = std::size(kWords);

// Converted to Windows-1251 once, on first use; phrases and written files are all in that
// encoding.
const std::vector<std::string>& words_cp1251()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        for (const char* s : kWords)
            w.push_back(utf8_to_cp1251(s));
        return w;
    }();
    return words;
}

// True when either built-in list finds a match in the upper-cased phrase; both lists are built
// once and kept.
bool hits_builtin_list(std::string_view upper)
{
    static const LineList rude = rude_word_list();
    static const LineList topics = topic_list();
    return list_scan(rude, upper).has_value() || list_scan(topics, upper).has_value();
}

// Words joined by blanks, `target` characters at most (one word at least).
std::string words_up_to(Gen& g, std::size_t target)
{
    // The first word is always taken, even when it is longer than `target`; each later word is
    // added only if it and its blank still fit.
    const auto& words = words_cp1251();
    std::string s;
    while (s.size() < target) {
        const std::string& w = words[g.below(kWordCount)];
        if (!s.empty() && s.size() + 1 + w.size() > target)
            break;
        if (!s.empty())
            s += ' ';
        s += w;
    }
    return s;
}

void write_bytes(const fs::path& p, std::string_view bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        die("cannot write " + p.string());
}

void write_document(const fs::path& p, const std::vector<std::string>& lines, Shape shape)
{
    // The rich-edit shape is built here byte by byte; the other shape goes through the program's
    // own RTF writer.
    write_bytes(p, shape == Shape::RichEdit ? rich_edit_document(lines) : write_rtf(lines));
}

}  // namespace

const char* shape_name(Shape shape)
{
    return shape == Shape::RichEdit ? "rich-edit" : "own writer";
}

const char* shape_dir_name(Shape shape)
{
    return shape == Shape::RichEdit ? "rich" : "own";
}

std::string shown_phrase(Gen& g, std::size_t lo, std::size_t hi)
{
    static constexpr char kEnds[] = {'.', '!', '?'};
    for (;;) {
        // One character is kept back for the final mark, and a phrase still shorter than `lo` with
        // it is drawn again. E.g. lo 10, hi 47, a drawn length of 21: words up to 20 characters,
        // then the mark.
        std::string s = words_up_to(g, g.between(lo, hi) - 1);
        if (s.size() + 1 < lo)
            continue;
        s += kEnds[g.below(3)];
        capitalize_first(s);
        if (!hits_builtin_list(to_upper(s)))
            return s;
    }
}

std::string typed_phrase_utf8(Gen& g, std::size_t n)
{
    for (;;) {
        // Words totalling 12 to 30 characters, a blank and `n`, checked against the lists in
        // Windows-1251 and returned in UTF-8.
        std::string s = words_up_to(g, g.between(12, 30)) + ' ' + std::to_string(n);
        if (!hits_builtin_list(to_upper(s)))
            return cp1251_to_utf8(s);
    }
}

std::string rich_edit_document(const std::vector<std::string>& lines)
{
    std::string d = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 MS "
                    "Sans Serif;}}\r\n"
                    "{\\colortbl ;\\red0\\green0\\blue0;}\r\n"
                    "\\viewkind4\\uc1\\pard\\cf1\\lang1049\\f0\\fs16 ";
    constexpr char kHex[] = "0123456789abcdef";
    for (const std::string& line : lines) {
        for (const char c : line) {
            const auto b = static_cast<unsigned char>(c);
            // Bytes from 0x80 up become \'xx in lower-case hex, e.g. 0xE0 gives \'e0; a backslash
            // or brace gets a backslash before it.
            if (b >= 0x80) {
                d += "\\'";
                d += kHex[b >> 4];
                d += kHex[b & 15];
            } else {
                if (c == '\\' || c == '{' || c == '}')
                    d += '\\';
                d += c;
            }
        }
        // Each line ends with \par and CR LF.
        d += "\\par\r\n";
    }
    d += "}\r\n";
    d += '\0';  // the control ends its file with a NUL
    return d;
}

void prepare(const fs::path& dir, std::size_t entries, Shape shape, const fs::path& sound_from)
{
    // The marker is written only after the read-back check passes, so a folder an earlier run left
    // half made is removed and made again.
    const fs::path done = dir / "complete-v3";
    if (fs::exists(done))
        return;
    std::fprintf(stderr, "preparing %zu entries (%s) in %s\n", entries, shape_name(shape), dir.c_str());
    fs::remove_all(dir);
    fs::create_directories(dir / "Base");
    fs::copy(sound_from, dir / "Sound", fs::copy_options::recursive);

    // Seeded from the entry count, so each size always yields the same phrases, replies and pools.
    Gen g(entries * 7 + 3);
    // Every learned phrase, as it was shown.
    std::vector<std::string> phrases;
    phrases.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i)
        phrases.push_back(shown_phrase(g, 10, 47));

    std::vector<std::string> kb;
    kb.reserve(entries + 1);
    kb.push_back(utf8_to_cp1251("База знаний Тарселя"));
    // Line 0 of a pool is a learned phrase like the others.
    std::vector<std::string> questions{phrases[0]};
    // With one entry both pools start with the same phrase, since 1 % 1 is 0.
    std::vector<std::string> statements{phrases[1 % entries]};
    for (std::size_t i = 0; i < entries; ++i) {
        // An entry is the upper-cased phrase, '^', then each reply followed by ';'; replies are
        // drawn from all phrases, the entry's own included.
        std::string line = to_upper(phrases[i]) + '^';
        // Replies per entry: none 45 %, one 40 %, two 10 %, three 5 %.
        const std::size_t roll = g.below(100);
        // E.g. a roll of 87 is not below 85 but is below 95, so two replies; on average 0.75
        // replies per entry.
        const std::size_t replies = roll < 45 ? 0 : roll < 85 ? 1 : roll < 95 ? 2 : 3;
        for (std::size_t r = 0; r < replies; ++r) {
            line += phrases[g.below(entries)];
            line += ';';
        }
        kb.push_back(std::move(line));
        // The phrase answered a question of the bot's in two cases of five.
        (g.below(5) < 2 ? questions : statements).push_back(phrases[i]);
    }

    const fs::path base = dir / "Base";
    write_document(base / "Words.Dat", kb, shape);
    write_document(base / "W1.Dat", questions, shape);
    write_document(base / "W2.Dat", statements, shape);
    // Twenty shorter phrases; the same text goes to each of the four fixed pools.
    LineList small;
    for (int i = 0; i < 20; ++i)
        small.add(shown_phrase(g, 10, 40));
    for (const char* name : {"Povtor.Dat", "X.Dat", "BigString.Dat", "Pause.Dat"})
        write_bytes(base / name, small.text());
    write_bytes(base / "Log.Tarsel", "");

    // The program must read back exactly these lines.
    const auto check = [&](const char* name, const std::vector<std::string>& lines) {
        std::ifstream in(base / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The read-back must give exactly `lines`, the header included for Words.Dat.
        if (read_rtf(bytes) != lines)
            die(std::string("generated ") + name + " does not read back");
    };
    check("Words.Dat", kb);
    check("W1.Dat", questions);
    check("W2.Dat", statements);
    std::ofstream(done) << "ok\n";
}

void copy_tree(const fs::path& from, const fs::path& to)
{
    fs::remove_all(to);
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The marker belongs to the prepared folder only, not to its working copies.
    fs::remove(to / "complete-v3");
    // Written out now: the dirty pages of a fresh copy would otherwise be
    // written back while a figure is taken, and slow its syncs down.
    sync_folder_tree(to);
}

void sync_folder_tree(const fs::path& dir)
{
    // syncfs writes out the whole file system that holds `dir`, not only the folder; when the
    // folder cannot be opened nothing is synced.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

void wait_settled(const fs::path& dir, double seconds)
{
    std::int64_t newest = 0;
    // The newest modification or status-change time over every entry, with links taken themselves
    // through lstat.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0)
            continue;
        const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
        newest = std::max({newest, ns(st.st_mtim), ns(st.st_ctim)});
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t now_ns = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    // E.g. newest change at 100.0 s, now 101.0 s, 2.05 s asked: sleeps 1.05 s, and not at all when
    // the files are already old enough. The realtime clock is used because file times are kept in
    // it.
    const auto wait_ns = newest + static_cast<std::int64_t>(seconds * 1e9) - now_ns;
    if (wait_ns > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait_ns));
}

}  // namespace tarsel::bench
