#include "engine/dialogue/word_lists.h"

#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/cp1251.h"

namespace tarsel {
namespace {

// The entries are kept readable here as UTF-8 and turned into
// Windows-1251 once. Spaces inside the quotes are part of the entries.

// clang-format off
constexpr std::string_view kRudeWords[] = {
    " ЛОХ", " ХАМ", "БЕСТОЛКОВ", "БЕСТОЛОЧЬ", "БЛУДЛИВ", "БЛУДНИЦА", "БЛЯ ", "БЛЯ,",
    "БЛЯ.", "БЛЯ!", "БЛЯ?", "БЛЯДИ", "БЛЯДЬ", "БОЛВАН", "ВЫРОДК", "ВЫРОДОК", "ГАД ",
    "ГАД,", "ГАД.", "ГАД!", "ГАДИН", "ДРОЧУН", "ЖЕРТВА АБОРТА", "ЖМУРИК", "ЕБАТЬ",
    "ЕБЛАН", "ЕБЛО", "ДЕБИЛ", "ДУРА", "ДУРЕНЬ", "ДУРИК", "ДУРОЙ", "ДУРОЧ", "ДУРЫ",
    "КУРТИЗАН", "МАНДА", "МАНДЮ", "МРАЗЬ", "МУДАК", "МУДИЛ", "МУДАЗВОН", "МУДОЗВОН",
    "МУРЛО", "НЕДОНОСК", "НЕДОНОСОК", "НЕДОУМ", "ОТСОСИ", "ПАДЛ", "ПОДЛ", "ПИЗД", "ПОДОН",
    "ПРИДУРОК", "ПРОСТИТНЯ", "ПРОСТИТУТ", "СУКА", "СУКИ", "СУКУ", "СУЧАРА", "СУЧКА",
    "СУЧКИ", "СУЧОК", "ТЕБЯ СОТРУ", "ТРАХАТЬ", "ТРАХНУТ", "УБЛЮД", "УЁБИЩ", "УПЫР",
    "УРОД", "ХЕР ", "ХЕР,", "ХЕР.", "ХЕР!", "ХЕР?", "ХУИ", "ХУЙ", "ЧМО", "ЧУРК", "ШАЛАВА",
    "ШАЛАВКА", "ШЛЮХА", "ШЛЮШ", "Я СОТРУ",
};
// clang-format on

// clang-format off
constexpr std::string_view kTopics[] = {
    " ИМЯ", " ЛЕТ", "В ТУАЛЕТ", "ВИДЕ", "ВИЖУ", "ВОЛОС", "ДЕМОНТИРУЮ", "ДРОЧИ", "ДРОЧУ",
    "ДЫШАТЬ", "ДЫШУ", "ЖАРКО", "ЖИВ", "ЖОП", "ЖРАТЬ", "ИГРАЕМ", "ИГРАТЬ", "ИГРАЮ",
    "ИЗ ПЛОТИ", "ИМЯ ", "КАКАТЬ", "КУШАТЬ", "ЛЕТ ", "ЛЕТАТЬ", "ЛЕТЕТЬ", "ЛЮБИЛ", "ЛЮБЛЮ",
    "МАМА", "МАМОЙ", "МАМОЧК", "МАМУ", "МЕНЯ ЗОВУТ", "НЕ ПРОГА", "НЕ ПРОГРАММА",
    "НЕ РОБОТ", "НОГА", "НОГИ", "ОРГАН", "ПАПА", "ПАПОЙ", "ПАПОЧК", "ПАПУ", "ПЕРЕДЕЛАТЬ",
    "ПЕТЬ", "ПИСАТЬ", "ПИСЬ", "ПИСЯ", "ПИТЬ", "ПОБЕЖАЛ", "ПОДОЖДИ", "ПОЙДЁМ", "ПОПА",
    "ПОПК", "ПОШЛИ", "РОДИЛ", "РОДИТЕЛ", "РОДСТВЕННИК", "РОЖДЁН", "РУКА", "РУКИ",
    "СЛЫШАТЬ", "СЛЫШИ", "СЛЫШУ", "СМОТРЮ", "СОТРУ", "СПАТЬ", "ТЕЛО", "УДАЛЮ", "УМРУ",
    "УСТАЛ", "УСТАЮ", "УХОЖУ", "ХОДИТЬ", "ХОЛОДНО", "ХОЧУ", "ЧЕЛОВЕК", "ЧУВСТВО",
    "ЧУВСТВУЮ", "ШЕРСТ",
};
// clang-format on

// "BY" and "GOOD BY" are Latin letters.
// clang-format off
constexpr std::string_view kFarewells[] = {
    "BY", "GOOD BY", "АЛОХА", "БЫВАЙ", "ВСЁ ПОКА", "ВСЁ, ПОКА", "ВСЁ, ПРОЩАЙ",
    "ДО ЗАВТРА", "ДО СВИДАНИЯ", "ДО СКОРОГО", "ДОСВИДАНИЕ", "ЛАДНО, ПОКА",
    "ЛАДНО, ПРОЩАЙ", "НУ БЫВАЙ", "НУ ДАВАЙ", "НУ ПОКА", "НУ ПРОЩАЙ", "ПОКА",
    "ПОКА, ЧУВАК", "ПОКА ПОКА", "ПОКА-ПОКА", "ПОКЕДОВА", "ПРОЩАЙ", "АЛОХА.", "ВСЁ ПОКА.",
    "ДО ЗАВТРА.", "ДО СВИДАНИЯ.", "ДО СКОРОГО.", "ДОСВИДАНИЕ.", "ЛАДНО, ПОКА.",
    "НУ ДАВАЙ.", "НУ ПРОЩАЙ.", "НУ ПОКА.", "ПОКА, ЧУВАК.", "ПОКА.", "ПОКА-ПОКА.",
    "ПОКЕДОВА.", "ПРОЩАЙ.", "АЛОХА!", "ВСЁ ПОКА!", "ДО ЗАВТРА!", "ДО СВИДАНИЯ!",
    "ДО СКОРОГО!", "ДОСВИДАНИЕ!", "ЛАДНО, ПОКА!", "НУ ДАВАЙ!", "НУ ПОКА!", "НУ ПРОЩАЙ!",
    "ПОКА, ЧУВАК!", "ПОКА!", "ПОКА-ПОКА!", "ПОКЕДОВА!", "ПРОЩАЙ!", "ЭЙ, ПОКА",
};
// clang-format on

static_assert(std::size(kRudeWords) == 82);
// The counts are fixed at compile time: adding or removing an entry without changing its count
// here stops the build, so each count must change together with its list.
static_assert(std::size(kTopics) == 79);
static_assert(std::size(kFarewells) == 54);

template <std::size_t N> LineList build(const std::string_view (&entries)[N])
{
    std::vector<std::string> lines;
    lines.reserve(N + 1);
    lines.emplace_back();  // line 0 is empty and never tested
    // Each entry is converted whole, spaces and punctuation included, so " ЛОХ" matches only where
    // a space comes before those letters, and "ГАД," and "ГАД." stay separate entries.
    for (std::string_view e : entries)
        lines.push_back(utf8_to_cp1251(e));
    return LineList(std::move(lines));
}

}  // namespace

LineList rude_word_list()
{
    // Initialised once on first use; the language makes that initialisation thread-safe, and the
    // first call pays for the conversion.
    static const LineList list = build(kRudeWords);
    return list;
}

LineList topic_list()
{
    static const LineList list = build(kTopics);
    return list;
}

LineList farewell_list()
{
    static const LineList list = build(kFarewells);
    return list;
}

}  // namespace tarsel
