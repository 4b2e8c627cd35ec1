// tarsel-train-bench: teaching the bot from a transcript, as
// "tarsel-console train" does it, against the file-system floor of the same
// run.
//
//   tarsel-train-bench <data-dir> [lines] [entries] [reps]
//
// The knowledge base of `entries` entries (default 100,000) and its pools are
// the ones tarsel-bench prepares in the shape this program saves them
// (bench/data.cpp, kept in <data-dir>/<entries>-own); the transcript of `lines` lines (default 100,000) is
// made once into <data-dir>/transcript-<lines>.txt. Each repetition copies
// the prepared folder, reads the transcript, learns it and saves, and is
// checked: every line taken, the files changed.
//
// The floor, measured in the same run on the same files: streaming the
// transcript and the three input files through one reused 1 MB buffer, then
// writing the three saved files' bytes with fsync after each, as many synced
// writes as the run's saves.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common.h"
#include "bench/data.h"
#include "bench/floor.h"
#include "engine/store/engine_context.h"
#include "engine/text/cp1251.h"
#include "engine/training/training.h"

namespace fs = std::filesystem;
using namespace tarsel::bench;

namespace {

const char* const kSaved[] = {"Words.Dat", "W1.Dat", "W2.Dat"};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line as people type it: first letter in lower case, final punctuation
// left off half of the time.
std::string typed(std::string shown, Gen& g)
{
    auto& first = reinterpret_cast<unsigned char&>(shown[0]);
    if (first >= 0xC0 && first <= 0xDF)
        first = static_cast<unsigned char>(first + 0x20);
    if (g.below(2) == 0)
        shown.pop_back();
    return shown;
}

// Conversations of 2 to 12 lines. A third of the lines come from 2,000
// common phrases, so that phrases come back: as pool members, as patterns
// already learned, as the bot's phrase that a reply is filed under.
fs::path make_transcript(const fs::path& data, std::size_t lines)
{
    const fs::path file = data / ("transcript-" + std::to_string(lines) + ".txt");
    if (fs::exists(file))
        return file;
    Gen g(lines * 31 + 5);
    std::vector<std::string> common;
    for (int i = 0; i < 2000; ++i)
        common.push_back(shown_phrase(g, 8, 40));
    std::string text;
    std::size_t written = 0;
    while (written < lines) {
        if (!text.empty())
            text += '\n';
        for (std::size_t n = g.between(2, 12); n > 0 && written < lines; --n, ++written) {
            const std::string shown =
                g.below(3) == 0 ? common[g.below(common.size())] : shown_phrase(g, 8, 60);
            text += tarsel::cp1251_to_utf8(typed(shown, g));
            text += '\n';
        }
    }
    const fs::path part = file.string() + ".part";
    std::ofstream(part, std::ios::binary) << text;
    fs::rename(part, file);
    return file;
}

void synced_write(const fs::path& p, const std::string& bytes)
{
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        die("cannot create " + p.string());
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n <= 0)
            die("write failed");
        put += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        die("fsync failed");
    ::close(fd);
}

struct Run {
    double total_ms = 0;  // read and parse the transcript, load, learn, save
    double read_ms = 0, load_ms = 0, learn_ms = 0, save_ms = 0;
    tarsel::TrainingCounts counts;
};

Run train_once(const fs::path& work, const fs::path& transcript)
{
    Run run;
    tarsel::EngineContext context(work);
    const auto start = Clock::now();
    const tarsel::Transcript t = tarsel::read_plain_transcript(slurp(transcript), tarsel::TextEncoding::Utf8);
    run.read_ms = ms_since(start);

    // The progress calls mark the phases: the first comes after the load and
    // one line, the last right before the final save.
    Clock::time_point first{}, last{};
    tarsel::TrainingOptions options;
    options.progress_every = 1;
    options.progress = [&](const tarsel::TrainingCounts&) {
        last = Clock::now();
        if (first == Clock::time_point{})
            first = last;
    };
    const auto train_start = Clock::now();
    run.counts = tarsel::train(context, {t}, options);
    const auto end = Clock::now();
    run.total_ms = ms_since(start);
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    run.load_ms = ms(train_start, first);
    run.learn_ms = ms(first, last);
    run.save_ms = ms(last, end);
    if (run.counts.lines != t.phrases || run.counts.saves != 1 || run.counts.pairs_learned == 0)
        die("the run did not learn the transcript");
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarsel-train-bench <data-dir> [lines] [entries] [reps]\n");
        return 2;
    }
    const fs::path data = fs::absolute(argv[1]);
    const std::size_t lines = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
    const std::size_t entries = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100000;
    const int reps = argc > 4 ? std::atoi(argv[4]) : 5;
    fs::create_directories(data);

    const fs::path pristine = data / (std::to_string(entries) + "-" + shape_dir_name(Shape::OwnWriter));
    prepare(pristine, entries, Shape::OwnWriter, fs::path(TARSEL_SOURCE_DATA) / "Sound");
    const fs::path transcript = make_transcript(data, lines);
    const fs::path work = data / "work" / ("train-" + std::to_string(entries));

    std::vector<double> total, read, load, learn, save, floor_ms;
    Run last_run;
    std::size_t input_bytes = 0, output_bytes = 0;
    std::vector<char> buffer(kFloorPiece);
    for (int i = 0; i < reps; ++i) {
        copy_tree(pristine, work);
        input_bytes = fs::file_size(transcript);
        for (const char* name : kSaved)
            input_bytes += fs::file_size(work / "Base" / name);
        last_run = train_once(work, transcript);
        total.push_back(last_run.total_ms);
        read.push_back(last_run.read_ms);
        load.push_back(last_run.load_ms);
        learn.push_back(last_run.learn_ms);
        save.push_back(last_run.save_ms);

        // The floor on the same files: the inputs of this run, the saved
        // files' bytes.
        std::vector<std::string> saved;
        output_bytes = 0;
        for (const char* name : kSaved) {
            saved.push_back(slurp(work / "Base" / name));
            output_bytes += saved.back().size();
        }
        copy_tree(pristine, work);
        const auto start = Clock::now();
        stream(transcript, buffer.data());
        for (const char* name : kSaved)
            stream(work / "Base" / name, buffer.data());
        for (std::size_t k = 0; k < std::size(kSaved); ++k)
            synced_write(work / "Base" / ("floor-" + std::string(kSaved[k])), saved[k]);
        floor_ms.push_back(ms_since(start));
    }
    fs::remove_all(work);

    const double floor = median(floor_ms);
    const tarsel::TrainingCounts& c = last_run.counts;
    std::printf(
        "transcript: %zu lines, %zu pairs read; knowledge base: %zu entries; %zu repetitions, medians\n",
        c.lines, c.pairs_read, entries, static_cast<std::size_t>(reps));
    std::printf(
        "learned: %zu pairs, %zu new patterns, %zu pool lines; read %.1f MB, saved %.1f MB in 3 files\n\n",
        c.pairs_learned, c.new_patterns, c.pool_lines, static_cast<double>(input_bytes) / 1e6,
        static_cast<double>(output_bytes) / 1e6);
    std::printf("| figure | ms | x floor | target |\n|---|---:|---:|---|\n");
    std::printf("| floor: stream the inputs, 3 synced writes of the saved bytes | %.1f | 1.00 | |\n", floor);
    std::printf("| train, whole run | %.1f | %.2f | <= 3000 ms: %s |\n", median(total), median(total) / floor,
                median(total) <= 3000 ? "met" : "MISSED");
    std::printf("| - read and split the transcript | %.1f | %.2f | |\n", median(read), median(read) / floor);
    std::printf("| - load and index the three files | %.1f | %.2f | |\n", median(load), median(load) / floor);
    std::printf("| - learn the lines | %.1f | %.2f | |\n", median(learn), median(learn) / floor);
    std::printf("| - final save, 3 files crash-safe | %.1f | %.2f | |\n", median(save), median(save) / floor);
    return 0;
}
