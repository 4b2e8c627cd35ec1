// tarsel-exchange-poll-bench: one exchange poll of the main window (the file
// read into the exchange buffer and the Say turn on it, with the dialogue
// view updated and drawn) against the size of the exchange file.
//
//   tarsel-exchange-poll-bench [RUNS]
//
// Each figure is the median of RUNS (default 5) polls, each in a fresh
// process on a fresh copy of data/ with the window on the offscreen
// platform, so that no poll profits from memory an earlier one left behind.
// The floor is measured in the same run on the same file: reading it whole
// through one reused 1 MiB buffer. The memory figure is the process's peak
// resident size during the poll above its size just before it.
//
// Files: 0 bytes, and 2 MB and 20 MB each as one line (what a peer writes,
// only longer) and as lines of about 60 characters; every line is written in
// lower case, as people write, and holds no knowledge-base pattern, rude or
// topic word, so that the turn goes the whole way. Replies: a long phrase is
// answered from Base\BigString.Dat in four draws out of six and goes to the
// knowledge-base lookup in the other two; the lookup finds nothing, and the
// pools answer and learn the phrase (two saves of a file that holds it). Both
// are measured.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aux_windows/sound_cues.h"
#include "engine/cp1251.h"
#include "engine/engine_context.h"
#include "engine/random.h"
#include "main_window/form1.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMB = 1'000'000;

struct Shape {
    const char* name;
    std::size_t size;
    bool lines;  // lines of about 60 characters, or one line
};

const Shape kShapes[] = {
    {"0 B", 0, false},
    {"2 MB, one line", 2 * kMB, false},
    {"2 MB, lines", 2 * kMB, true},
    {"20 MB, one line", 20 * kMB, false},
    {"20 MB, lines", 20 * kMB, true},
};

// The exchange file's bytes: ordinary lower-case Russian, CR LF after every
// line (the last one too, as a peer writes it).
std::string exchange_text(const Shape& shape)
{
    const std::string words = tarsel::utf8_to_cp1251("сегодня на улице снег и мы гуляем по парку вдоль реки ");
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

long status_kb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    }
    return -1;
}

std::size_t line_count(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// One poll in this process: prints "<ms> <peak kB above the start> <learned>".
int one_poll(const fs::path& data, const fs::path& work, const Shape& shape, bool longPhraseReply)
{
    fs::remove_all(work);
    fs::copy(data, work, fs::copy_options::recursive);
    tarsel::EngineContext context(work, work / "drives");
    fs::create_directories(work / "drives" / "d");
    {
        const std::string text = exchange_text(shape);
        std::ofstream(work / "drives" / "d" / "Txt.Dat", std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::size_t wordsBefore = line_count(work / "Base" / "Words.Dat");

    tarsel::gui::RecordingCues cues;
    const std::uint32_t ms = clock_for(longPhraseReply);
    TForm1 form(context, cues, [ms] { return ms; });
    form.show();
    form.Cpu31Click();
    // The bot has spoken before (a question of its pool), so that a turn
    // answered from the pools learns.
    form.dialogue().state().last_reply = form.dialogue().state().last_reply_shown =
        tarsel::utf8_to_cp1251("Как дела?");
    QCoreApplication::processEvents();

    // The peak from here on.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long rssBefore = status_kb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    form.Timer6Timer();
    QCoreApplication::processEvents();
    form.repaint();  // drawn, as the user sees it
    const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const long peak = status_kb("VmHWM") - rssBefore;
    const bool learned = line_count(work / "Base" / "Words.Dat") != wordsBefore;
    std::printf("%.2f %ld %d\n", elapsed, peak, learned ? 1 : 0);
    return 0;
}

// Reads the file whole through one reused buffer: the least a poll must do.
double floor_ms(const fs::path& file, int runs)
{
    static std::vector<char> buffer(std::size_t{1} << 20);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        std::size_t total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += static_cast<std::size_t>(n);
        ::close(fd);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (total == 0 && fs::file_size(file) != 0)
            return -1;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path data = TARSEL_SOURCE_DATA;
    const QStringList args = QApplication::arguments();

    // A child: one poll.
    if (args.size() == 5 && args[1] == QLatin1String("--one")) {
        const Shape& shape = kShapes[args[3].toInt()];
        return one_poll(data, fs::path(args[2].toStdString()), shape, args[4] == QLatin1String("long"));
    }

    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    const fs::path scratch = fs::temp_directory_path() / ("tarsel-poll-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);

    std::printf("| exchange file | reply | poll ms (median of %d) | floor ms | x floor | peak memory MiB | x file | learned |\n", runs);
    std::printf("|---|---|---:|---:|---:|---:|---:|---|\n");
    for (int s = 0; s < static_cast<int>(std::size(kShapes)); ++s) {
        const Shape& shape = kShapes[s];
        const fs::path file = scratch / "floor.dat";
        {
            const std::string text = exchange_text(shape);
            std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        const double floor = floor_ms(file, std::max(runs, 5));
        for (const bool longReply : {true, false}) {
            if (shape.size == 0 && !longReply)
                continue;  // an empty file gives no turn: one row is enough
            std::vector<double> times, peaks;
            int learned = 0;
            for (int r = 0; r < runs; ++r) {
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(QApplication::applicationFilePath(),
                            {QStringLiteral("--one"), QString::fromStdString((scratch / "work").string()),
                             QString::number(s), longReply ? QStringLiteral("long") : QStringLiteral("lookup")});
                if (!child.waitForFinished(600'000) || child.exitCode() != 0) {
                    std::fprintf(stderr, "a poll failed: %s\n", shape.name);
                    return 1;
                }
                const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char(' '));
                if (out.size() != 3)
                    return 1;
                times.push_back(out[0].toDouble());
                peaks.push_back(out[1].toDouble());  // kB
                learned += out[2].trimmed().toInt();
            }
            const double ms = median(times);
            const double peakKB = median(peaks);
            const char* reply = shape.size == 0 ? "none (empty phrase)"
                                : longReply    ? "long-phrase pool"
                                               : "lookup, pools, learning";
            const QByteArray perByte =
                shape.size ? QByteArray::number(peakKB * 1024.0 / static_cast<double>(shape.size), 'f', 1) : QByteArray();
            std::printf("| %s | %s | %.1f | %.2f | %.0f | %.1f | %s | %s |\n", shape.name, reply, ms, floor,
                        floor > 0 ? ms / floor : 0.0, peakKB / 1024.0, perByte.constData(),
                        learned == runs ? "yes" : learned == 0 ? "no" : "some runs");
            std::fflush(stdout);
        }
    }
    fs::remove_all(scratch);
    return 0;
}
