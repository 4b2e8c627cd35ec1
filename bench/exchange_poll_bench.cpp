// tarsel-exchange-poll-bench: one exchange poll of the main window (the file
// read into the exchange buffer and the Say turn on it, with the dialogue
// view updated and drawn) against the size of the exchange file.
//
//   tarsel-exchange-poll-bench [RUNS]
//
// Each figure is the median of RUNS (default 5) polls, each in a fresh
// process on a fresh copy of data/ with the window on the offscreen
// platform, so that no poll profits from memory an earlier one left behind.
// The memory figure is the process's peak resident size during the poll
// above its size just before it.
//
// The floor is what no poll can do without, measured in the same run, right
// after each poll, on the same file system: reading the exchange file whole
// through one reused 1 MiB buffer, and the poll's saves as crash-safe saves
// of the same sizes (a temporary file written from one reused buffer,
// fsync, renamed over the file, the folder synced). Every poll that answers
// saves its reply to the exchange file; one that learns also saves the pool
// with the phrase in it and the knowledge base twice (with the new pattern,
// then with the phrase filed as a reply), each as RTF. The saves are taken
// from the poll itself: which files it renamed into place how often
// (inotify), each file's size as it ends, and for the knowledge base's
// first save, what the poll wrote in all (/proc/self/io) less the files as
// they end.
//
// For scale, the column "fresh copy" gives the time to read the file once
// into memory that nothing has touched yet, as each copy of the phrase that
// the turn keeps (the exchange buffer, the shown and the upper-cased phrase,
// the dialogue view, the transcript) is made.
//
// Files: 0 bytes, and 2 MB and 20 MB each as one line (what a peer writes,
// only longer) and as lines of about 60 characters; every line is written in
// lower case, as people write, and holds no knowledge-base pattern, rude or
// topic word, so that the turn goes the whole way. Replies: a long phrase is
// answered from Base\BigString.Dat in four draws out of six and goes to the
// knowledge-base lookup in the other two; the lookup finds nothing, and the
// pools answer and learn the phrase (saves of files that hold it). Both are
// measured on the data a new installation starts with; the lookup also on a
// base grown by long use (10,000 entries, pools of 1,000 phrases), with an
// exchange text that holds every letter and the final punctuation that the
// base's patterns end with, so that the lookup must look for each of them.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "aux_windows/sound_cues.h"
#include "bench/common.h"
#include "bench/floor.h"
#include "engine/dialogue/knowledge_base.h"
#include "engine/dialogue/random.h"
#include "engine/store/engine_context.h"
#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"
#include "engine/text/phrase.h"
#include "main_window/form1.h"

namespace fs = std::filesystem;

namespace {

using tarsel::bench::median;

constexpr std::size_t kMB = 1'000'000;

struct Shape {
    const char* name;
    std::size_t size;
    bool lines;  // lines of about 60 characters, or one line
    bool grown;  // with a knowledge base and pools grown by long use
};

// clang-format off
const Shape kShapes[] = {
    {"0 B", 0, false, false},
    {"2 MB, one line", 2 * kMB, false, false},
    {"2 MB, lines", 2 * kMB, true, false},
    {"20 MB, one line", 20 * kMB, false, false},
    {"20 MB, lines", 20 * kMB, true, false},
    {"2 MB, one line, grown base", 2 * kMB, false, true},
    {"20 MB, one line, grown base", 20 * kMB, false, true},
};
// clang-format on

// A grown knowledge base: entries, and phrases in each pool.
constexpr std::size_t kGrownEntries = 10'000;
constexpr std::size_t kGrownPoolPhrases = 1'000;

// Everyday words that the knowledge base and the pools of a grown base are
// made of; the exchange text of those rows holds none of them.
// clang-format off
constexpr const char* kBaseWords[] = {
    "я", "ты", "он", "она", "это", "что", "как", "где", "когда", "почему", "очень", "тоже", "уже",
    "хорошо", "плохо", "думаю", "знаю", "люблю", "могу", "читать", "работать", "книгу", "фильм",
    "музыку", "погода", "солнце", "дождь", "лето", "зима", "друг", "подруга", "кошка", "собака",
    "кофе", "хлеб", "обед", "ужин", "работа", "школа", "время", "день", "ночь", "неделя", "месяц",
    "год", "жизнь", "мир", "дело", "слово", "вопрос", "ответ", "правда", "мысль", "новый", "старый",
    "большой", "маленький", "красивый", "быстро", "медленно", "вместе", "опять", "совсем", "немного",
    "много", "давно", "скоро", "потом", "сначала", "конечно", "наверное", "просто", "вообще",
    "сейчас", "здесь", "там",
};
// clang-format on

// A small deterministic generator (xorshift): the same base on every run.
struct Gen {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::size_t below(std::size_t n)
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::size_t>(s % n);
    }
};

// A phrase as the window shows it: `words` words, capital first letter,
// final punctuation.
std::string base_phrase(Gen& g, std::size_t words)
{
    static constexpr const char* kEnds[] = {".", "!", "?"};
    std::string s;
    for (std::size_t i = 0; i < words; ++i) {
        if (i > 0)
            s += ' ';
        s += kBaseWords[g.below(std::size(kBaseWords))];
    }
    s += kEnds[g.below(3)];
    s = tarsel::utf8_to_cp1251(s);
    tarsel::capitalize_first(s);
    return s;
}

// Base/Words.Dat with kGrownEntries entries of two to six words, each with
// one to three replies, and Base/W1.Dat and Base/W2.Dat with
// kGrownPoolPhrases phrases each, written as the program writes them.
void make_grown_base(const fs::path& dir)
{
    fs::create_directories(dir / "Base");
    tarsel::EngineContext context(dir);
    Gen g;
    tarsel::LineList words;
    words.add(tarsel::utf8_to_cp1251("База знаний Тарселя"));
    for (std::size_t i = 0; i < kGrownEntries; ++i) {
        std::string line = tarsel::to_upper(base_phrase(g, 2 + g.below(5))) + '^';
        for (std::size_t r = 0, n = 1 + g.below(3); r < n; ++r)
            line += base_phrase(g, 1 + g.below(6)) + ';';
        words.add(line);
    }
    words.save_rich(context, "Base\\Words.Dat");
    for (const char* pool : {"Base\\W1.Dat", "Base\\W2.Dat"}) {
        tarsel::LineList phrases;
        for (std::size_t i = 0; i < kGrownPoolPhrases; ++i)
            phrases.add(base_phrase(g, 1 + g.below(8)));
        phrases.save_rich(context, pool);
    }
}

// The exchange file's bytes: ordinary lower-case Russian, CR LF after every
// line (the last one too, as a peer writes it). For a grown base, sentences
// with every letter and the final punctuation that the base's patterns end
// with, so that no pattern is passed over unread, yet none of the base's
// words.
std::string exchange_text(const Shape& shape)
{
    const std::string words = tarsel::utf8_to_cp1251(
        shape.grown ? "съешь же ещё этих мягких французских булок, да выпей чаю. сегодня на улице снег, и мы "
                      "гуляем по парку вдоль реки! "
                    : "сегодня на улице снег и мы гуляем по парку вдоль реки ");
    std::string text;
    text.reserve(shape.size);
    if (shape.size == 0)
        return text;
    if (!shape.lines) {
        while (text.size() + words.size() + 2 <= shape.size)
            text += words;
        text.resize(shape.size - 2, ' ');
        text += "\r\n";
        return text;
    }
    for (std::size_t n = 0; text.size() < shape.size; ++n)
        text += words + std::to_string(n) + "\r\n";
    return text;
}

// A time of day whose first draw of a Say turn chooses the branch wanted:
// the long-phrase reply, or the knowledge-base lookup.
std::uint32_t clock_for(bool longPhraseReply)
{
    for (std::uint32_t ms = 1000;; ++ms) {
        tarsel::Random r([] { return 0u; });
        r.seed(ms);
        const std::uint32_t branch = r.draw(6) + 1;
        if ((branch != 2 && branch != 6) == longPhraseReply)
            return ms;
    }
}

class SaveWatch {
public:
    explicit SaveWatch(const std::vector<fs::path>& dirs) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const fs::path& dir : dirs)
            // A temporary file closed between two saves of one file keeps
            // the two renames from being merged into one event.
            watches_[::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE)] = dir;
    }
    ~SaveWatch() { ::close(fd_); }

    // The files saved since the start, in order, once for each save.
    std::vector<fs::path> saved()
    {
        std::vector<fs::path> files;
        alignas(inotify_event) char buf[64 * 1024];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if ((e->mask & IN_MOVED_TO) && e->len > 0)
                    files.push_back(watches_[e->wd] / e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return files;
    }

private:
    int fd_;
    std::map<int, fs::path> watches_;
};

// The sizes of the poll's saves: a file saved once, as it ends; a file saved
// more than once is as it ends for its last save, and the earlier saves
// share what the poll wrote beyond the files as they end (/proc/self/io; the
// few bytes the window system writes to its own event descriptors count
// too, which is nothing beside a file).
std::vector<long long> save_sizes(const std::vector<fs::path>& saved, long long written)
{
    std::vector<long long> sizes;
    std::map<fs::path, int> times;
    for (const fs::path& file : saved)
        ++times[file];
    long long ends = 0;
    int earlier = 0;
    for (const auto& [file, n] : times) {
        sizes.push_back(static_cast<long long>(fs::file_size(file)));
        ends += sizes.back();
        earlier += n - 1;
    }
    for (int i = 0; i < earlier; ++i)
        sizes.push_back(std::max(0LL, written - ends) / earlier);
    return sizes;
}

std::size_t line_count(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// One poll in this process: prints "<ms> <peak kB above the start>
// <learned> <size of each save, comma-separated>".
int one_poll(const fs::path& data, const fs::path& grown, const fs::path& work, const Shape& shape,
             bool longPhraseReply)
{
    fs::remove_all(work);
    fs::copy(data, work, fs::copy_options::recursive);
    std::string lastReply = tarsel::utf8_to_cp1251("Как дела?");  // a pattern of data/'s base
    if (shape.grown) {
        for (const char* name : {"Words.Dat", "W1.Dat", "W2.Dat"})
            fs::copy_file(grown / "Base" / name, work / "Base" / name, fs::copy_options::overwrite_existing);
        // The bot's previous reply is the first entry's pattern, read in a
        // context of its own, so that the poll's finds nothing kept.
        tarsel::EngineContext reading(work);
        tarsel::LineList base;
        base.load_rich(reading, "Base\\Words.Dat");
        lastReply = std::string(tarsel::line_pattern(base.line(1)).value_or(""));
    }
    tarsel::EngineContext context(work, work / "drives");
    fs::create_directories(work / "drives" / "d");
    {
        const std::string text = exchange_text(shape);
        std::ofstream(work / "drives" / "d" / "Txt.Dat", std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::size_t wordsBefore = line_count(work / "Base" / "Words.Dat");

    tarsel::gui::RecordingCues cues;
    const std::uint32_t ms = clock_for(longPhraseReply);
    TForm1 form(context, cues, [ms] { return ms; });
    form.show();
    form.Cpu31Click();
    // The one poll measured is the one called below: the timer's own tick
    // must not come during it, however long it takes.
    form.Timer6->setInterval(24 * 3600 * 1000);
    // The bot has spoken before (a pattern of the base), so that a turn
    // answered from the pools learns, and files the phrase as a reply.
    form.dialogue().state().last_reply = form.dialogue().state().last_reply_shown = lastReply;
    QCoreApplication::processEvents();

    SaveWatch watch({work / "Base", work / "drives" / "d"});
    // The peak from here on.
    {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    const long rssBefore = tarsel::bench::proc_value("/proc/self/status", "VmRSS");
    const long long writtenBefore = tarsel::bench::proc_value("/proc/self/io", "wchar");
    QElapsedTimer timer;
    timer.start();
    form.Timer6Timer();
    QCoreApplication::processEvents();
    form.repaint();  // drawn, as the user sees it
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const long peak = tarsel::bench::proc_value("/proc/self/status", "VmHWM") - rssBefore;
    const long long written = tarsel::bench::proc_value("/proc/self/io", "wchar") - writtenBefore;
    const bool learned = line_count(work / "Base" / "Words.Dat") != wordsBefore;
    std::string saves;
    for (const long long size : save_sizes(watch.saved(), written)) {
        if (!saves.empty())
            saves += ',';
        saves += std::to_string(size);
    }
    std::printf("%.2f %ld %d %s\n", elapsed, peak, learned ? 1 : 0, saves.empty() ? "-" : saves.c_str());
    return 0;
}

// One reused buffer for the floor's reads and writes.
std::vector<char>& floor_buffer()
{
    static std::vector<char> buffer(tarsel::bench::kFloorPiece, 'x');
    return buffer;
}

// The least a poll must do: read the file whole through the reused buffer,
// and make saves of the poll's sizes. Returns milliseconds; -1 when the
// file was not read whole.
double floor_ms(const fs::path& file, const std::vector<long long>& saves, const fs::path& dir)
{
    char* const buffer = floor_buffer().data();
    QElapsedTimer timer;
    timer.start();
    const std::uint64_t total = tarsel::bench::stream(file, buffer);
    for (std::size_t i = 0; i < saves.size(); ++i)
        tarsel::bench::synced_save(dir, "save" + std::to_string(i), static_cast<std::uint64_t>(saves[i]),
                                   buffer);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (total != fs::file_size(file))
        return -1;
    return ms;
}

// For scale: the file read once into memory that no one has touched yet,
// as each copy of the phrase that a turn keeps is made. Returns
// milliseconds, -1 on failure.
double fresh_copy_ms(const fs::path& file)
{
    const std::size_t size = fs::file_size(file);
    if (size == 0)
        return 0;
    QElapsedTimer timer;
    timer.start();
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    for (ssize_t n;
         fd >= 0 && got < size && (n = ::read(fd, static_cast<char*>(memory) + got, size - got)) > 0;)
        got += static_cast<std::size_t>(n);
    if (fd >= 0)
        ::close(fd);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    ::munmap(memory, size);
    return got == size ? ms : -1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path data = TARSEL_SOURCE_DATA;
    const QStringList args = QApplication::arguments();

    // A child: one poll.
    if (args.size() == 6 && args[1] == QLatin1String("--one")) {
        const Shape& shape = kShapes[args[4].toInt()];
        return one_poll(data, fs::path(args[3].toStdString()), fs::path(args[2].toStdString()), shape,
                        args[5] == QLatin1String("long"));
    }

    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    const fs::path scratch = fs::temp_directory_path() / ("tarsel-poll-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);

    const fs::path floorDir = scratch / "floor-saves";
    fs::create_directories(floorDir);
    const fs::path grown = scratch / "grown";
    make_grown_base(grown);

    std::printf(
        "| exchange file | reply | poll ms (median of %d) | floor ms | x floor | fresh copy ms | saves | "
        "MB saved | peak memory MiB | x file | learned |\n",
        runs);
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (int s = 0; s < static_cast<int>(std::size(kShapes)); ++s) {
        const Shape& shape = kShapes[s];
        const fs::path file = scratch / "floor.dat";
        {
            const std::string text = exchange_text(shape);
            std::ofstream(file, std::ios::binary)
                .write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        for (const bool longReply : {true, false}) {
            if (shape.size == 0 && !longReply)
                continue;  // an empty file gives no turn: one row is enough
            if (shape.grown && longReply)
                continue;  // the long-phrase reply reads no base
            std::vector<double> times, peaks, floors, copies;
            std::vector<long long> saves;
            int learned = 0;
            for (int r = 0; r < runs; ++r) {
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(QApplication::applicationFilePath(),
                            {QStringLiteral("--one"), QString::fromStdString((scratch / "work").string()),
                             QString::fromStdString(grown.string()), QString::number(s),
                             longReply ? QStringLiteral("long") : QStringLiteral("lookup")});
                if (!child.waitForFinished(600'000) || child.exitCode() != 0) {
                    std::fprintf(stderr, "a poll failed: %s\n", shape.name);
                    return 1;
                }
                const QStringList out =
                    QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
                if (out.size() != 4)
                    return 1;
                times.push_back(out[0].toDouble());
                peaks.push_back(out[1].toDouble());  // kB
                learned += out[2].toInt();
                saves.clear();
                if (out[3] != QLatin1String("-")) {
                    for (const QString& size : out[3].split(QLatin1Char(',')))
                        saves.push_back(size.toLongLong());
                }
                // The floor right after the poll, on the same file system.
                const double floor = floor_ms(file, saves, floorDir);
                if (floor < 0) {
                    std::fprintf(stderr, "the floor failed: %s\n", shape.name);
                    return 1;
                }
                floors.push_back(floor);
                copies.push_back(fresh_copy_ms(file));
            }
            const double ms = median(times);
            const double floor = median(floors);
            const double peakKB = median(peaks);
            long long saved = 0;
            for (const long long size : saves)
                saved += size;
            const char* reply = shape.size == 0 ? "none (empty phrase)"
                : longReply                     ? "long-phrase pool"
                                                : "lookup, pools, learning";
            const QByteArray perByte = shape.size
                ? QByteArray::number(peakKB * 1024.0 / static_cast<double>(shape.size), 'f', 1)
                : QByteArray();
            std::printf("| %s | %s | %.1f | %.2f | %.1f | %.2f | %zu | %.1f | %.1f | %s | %s |\n", shape.name,
                        reply, ms, floor, floor > 0 ? ms / floor : 0.0, median(copies), saves.size(),
                        static_cast<double>(saved) / 1e6, peakKB / 1024.0, perByte.constData(),
                        learned == runs    ? "yes"
                            : learned == 0 ? "no"
                                           : "some runs");
            std::fflush(stdout);
        }
    }
    fs::remove_all(scratch);
    return 0;
}
