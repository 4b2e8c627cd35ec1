// The RTF reader and writer in memory, on knowledge bases of the shapes
// that real use produces: as a rich-edit control writes them (every
// Cyrillic letter a \'xx escape) and as this program writes them (\uN with a
// \'xx fallback). The floors, measured in the same run on the same bytes:
// copying the document into a reused buffer, and looking at each of its
// bytes once.
//
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTARSEL_BENCH=ON
//   cmake --build build/bench --target tarsel-rtf-bench
//   build/bench/bench/tarsel-rtf-bench [--entries=N] [--benchmark_repetitions=5 ...]
//
// Throughput is bytes of RTF per second for the reader and the floors, and
// bytes of lines per second for the writer (its document's size is shown
// as a counter).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/data.h"
#include "engine/rtf/rtf.h"
#include "engine/text/cp1251.h"
#include "engine/text/phrase.h"

namespace {

using namespace tarsel;

std::size_t g_entries = 100000;

// Everyday Russian words that the phrases are drawn from.
// clang-format off
constexpr const char* kWords[] = {
    "я", "ты", "мы", "это", "так", "как", "что", "где", "когда", "почему", "очень", "тоже", "уже",
    "ещё", "всегда", "сегодня", "завтра", "дома", "на", "в", "с", "у", "по", "и", "а", "но", "не",
    "да", "нет", "хорошо", "плохо", "весело", "скучно", "думаю", "знаю", "люблю", "хочу", "могу",
    "буду", "читать", "гулять", "работать", "спать", "смотреть", "говорить", "книгу", "фильм",
    "музыку", "погода", "солнце", "дождь", "лето", "зима", "город", "парк", "море", "друг",
    "мама", "брат", "кошка", "собака", "чай", "кофе", "обед", "работа", "школа", "время", "день",
    "ночь", "жизнь", "мир", "дело", "вопрос", "ответ", "правда", "новый", "большой", "тёплый",
    "быстро", "вместе", "опять", "немного", "много", "потом", "конечно", "просто", "сейчас",
};
// clang-format on

class Gen {
public:
    explicit Gen(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::size_t below(std::size_t n)
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<std::size_t>(s_ % n);
    }
    std::size_t between(std::size_t lo, std::size_t hi) { return lo + below(hi - lo + 1); }

private:
    std::uint64_t s_;
};

// A phrase as the window shows it: capital first letter, final punctuation.
std::string phrase(Gen& g, const std::vector<std::string>& words, std::size_t lo, std::size_t hi)
{
    static constexpr char kEnds[] = {'.', '!', '?', ','};
    const std::size_t target = g.between(lo, hi);
    std::string s;
    while (s.size() < target) {
        if (!s.empty())
            s += g.below(8) == 0 ? ", " : " ";
        s += words[g.below(words.size())];
    }
    s += kEnds[g.below(3)];
    capitalize_first(s);
    return s;
}

// Lines like «КАК ДЕЛА?^Хорошо.;А у тебя как?;»: an upper-cased pattern,
// "^", one to three replies each followed by ";".
const std::vector<std::string>& knowledge_base()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> words;
        for (const char* w : kWords)
            words.push_back(utf8_to_cp1251(w));
        Gen g(42);
        std::vector<std::string> out;
        out.reserve(g_entries + 1);
        out.push_back(utf8_to_cp1251("База знаний"));
        for (std::size_t i = 0; i < g_entries; ++i) {
            std::string line = to_upper(phrase(g, words, 8, 40));
            line += '^';
            for (std::size_t r = g.between(1, 3); r > 0; --r) {
                line += phrase(g, words, 6, 40);
                line += ';';
            }
            out.push_back(std::move(line));
        }
        return out;
    }();
    return lines;
}

std::size_t text_bytes(const std::vector<std::string>& lines)
{
    std::size_t n = 0;
    for (const auto& l : lines)
        n += l.size();
    return n;
}

// The document a rich-edit control saves for the same lines.
const std::string& rich_edit_document()
{
    static const std::string doc = tarsel::bench::rich_edit_document(knowledge_base());
    return doc;
}

// The document this program saves for the same lines.
const std::string& own_document()
{
    static const std::string doc = write_rtf(knowledge_base());
    return doc;
}

const std::string& document(int shape)
{
    return shape == 0 ? rich_edit_document() : own_document();
}

void label(benchmark::State& state, const std::string& doc)
{
    state.SetLabel(state.range(0) == 0 ? "rich-edit shape" : "own writer's shape");
    state.counters["doc_MB"] = static_cast<double>(doc.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
}

// ---- floors ----------------------------------------------------------------

void BM_FloorMemcpy(benchmark::State& state)
{
    const std::string& doc = document(static_cast<int>(state.range(0)));
    std::string buffer(doc.size(), '\0');  // reused: touched once, before timing
    for (auto _ : state) {
        std::memcpy(buffer.data(), doc.data(), doc.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    label(state, doc);
}

// Every byte looked at once: the backslashes counted in a loop that the
// compiler vectorises.
void BM_FloorScan(benchmark::State& state)
{
    const std::string& doc = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t count = 0;
        for (const char c : doc)
            count += c == '\\';
        benchmark::DoNotOptimize(count);
    }
    label(state, doc);
}

// ---- reader ----------------------------------------------------------------

// Into one text buffer with line ends, both reused from run to run.
void BM_ReadIntoBuffer(benchmark::State& state)
{
    const std::string& doc = document(static_cast<int>(state.range(0)));
    std::string text;
    std::vector<std::size_t> ends;
    read_rtf(doc, text, ends);
    if (ends.size() != knowledge_base().size())
        state.SkipWithError("wrong line count");
    for (auto _ : state) {
        text.clear();
        ends.clear();
        read_rtf(doc, text, ends);
        benchmark::DoNotOptimize(text.data());
    }
    label(state, doc);
}

// As the file cache reads a file today: in 1 MB pieces, one string a line.
void BM_ReadLinesInPieces(benchmark::State& state)
{
    const std::string& doc = document(static_cast<int>(state.range(0)));
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (auto _ : state) {
        RtfPieceReader reader;
        for (std::size_t i = 0; i < doc.size(); i += kPiece)
            reader.feed(std::string_view(doc).substr(i, kPiece));
        std::vector<std::string> lines = reader.finish();
        benchmark::DoNotOptimize(lines.data());
    }
    label(state, doc);
}

// ---- writer ----------------------------------------------------------------

void BM_Write(benchmark::State& state)
{
    const std::vector<std::string>& lines = knowledge_base();
    std::string doc;
    doc.reserve(own_document().size());
    for (auto _ : state) {
        doc.clear();
        write_rtf(lines, [&doc](std::string_view piece) { doc.append(piece); });
        benchmark::DoNotOptimize(doc.data());
    }
    const auto in = static_cast<double>(text_bytes(lines));
    state.counters["lines_MB"] = in / 1e6;
    state.counters["doc_MB"] = static_cast<double>(doc.size()) / 1e6;
    state.counters["doc_per_s"] =
        benchmark::Counter(static_cast<double>(doc.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in));
}

BENCHMARK(BM_FloorMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIntoBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLinesInPieces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // --entries=N: knowledge-base entries (100000 by default).
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--entries="))
            g_entries = std::strtoull(argv[i] + 10, nullptr, 10);
        else
            rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    const std::size_t lines = knowledge_base().size();
    std::printf(
        "knowledge base: %zu lines, %.1f MB of text; rich-edit document %.1f MB, own document %.1f MB\n",
        lines, static_cast<double>(text_bytes(knowledge_base())) / 1e6,
        static_cast<double>(rich_edit_document().size()) / 1e6,
        static_cast<double>(own_document().size()) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
