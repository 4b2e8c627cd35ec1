#include "bench/data.h"

#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "engine/cp1251.h"
#include "engine/dialogue.h"
#include "engine/engine_context.h"
#include "engine/keyword_scan.h"
#include "engine/line_list.h"
#include "engine/phrase.h"
#include "engine/word_lists.h"

namespace tarsel::bench {

namespace fs = std::filesystem;

namespace {

// Everyday Russian words; phrases are drawn from them.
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
constexpr std::size_t kWordCount = std::size(kWords);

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

bool hits_builtin_list(std::string_view upper)
{
    static const LineList rude = rude_word_list();
    static const LineList topics = topic_list();
    return list_scan(rude, upper).has_value() || list_scan(topics, upper).has_value();
}

} // namespace

std::string shown_phrase(Gen& g, std::size_t lo, std::size_t hi)
{
    static constexpr char kEnds[] = {'.', '!', '?'};
    const auto& words = words_cp1251();
    for (;;) {
        const std::size_t target = g.between(lo, hi) - 1;
        std::string s;
        while (s.size() < target) {
            const std::string& w = words[g.below(kWordCount)];
            if (!s.empty() && s.size() + 1 + w.size() > target)
                break;
            if (!s.empty())
                s += ' ';
            s += w;
        }
        if (s.size() + 1 < lo)
            continue;
        s += kEnds[g.below(3)];
        capitalize_first(s);
        if (!hits_builtin_list(to_upper(s)))
            return s;
    }
}


std::string kb_header()
{
    return utf8_to_cp1251("База знаний Тарселя");
}

void write_pools(EngineContext& context, Gen& g)
{
    for (const char* name : {files::kQuestions, files::kStatements}) {
        LineList pool;
        for (int i = 0; i < 1000; ++i)
            pool.add(shown_phrase(g, 10, 50));
        pool.save_rich(context, name);
    }
    LineList small;
    for (int i = 0; i < 20; ++i)
        small.add(shown_phrase(g, 10, 40));
    for (const char* name : {files::kRepeat, files::kRude, files::kLongPhrase, files::kIdle})
        small.save_plain(context, name);
}

void prepare(const fs::path& dir, std::size_t entries)
{
    const fs::path base = dir / "Base";
    const fs::path done = dir / "complete-v1";
    if (fs::exists(done))
        return;
    std::fprintf(stderr, "preparing %zu entries in %s\n", entries, dir.c_str());
    fs::remove_all(dir);
    fs::create_directories(base);
    Gen g(entries + 7);
    LineList kb;
    kb.lines().reserve(entries + 1);
    kb.add(kb_header());
    for (std::size_t i = 0; i < entries; ++i) {
        std::string line = to_upper(shown_phrase(g, 20, 60));
        line += '^';
        const std::size_t replies = g.between(1, 3);
        for (std::size_t r = 0; r < replies; ++r) {
            line += shown_phrase(g, 10, 60);
            line += ';';
        }
        kb.lines().push_back(std::move(line));
    }
    EngineContext context(dir);
    kb.save_rich(context, files::kWords);
    write_pools(context, g);
    std::ofstream(done) << "ok\n";
}

void copy_tree(const fs::path& from, const fs::path& to)
{
    fs::remove_all(to);
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(to / "complete-v1");
}

} // namespace tarsel::bench
