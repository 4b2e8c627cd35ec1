#include "aux_windows/wav_cues.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "engine/sound/wav_header.h"
#include "engine/store/errors.h"
#include "engine/store/file_io.h"

namespace tarsel::gui {

bool CueGate::may_start(CueClock::time_point now) const
{
    return !started_ || now >= *started_ + length_;
}

bool CueGate::try_start(CueClock::time_point now)
{
    if (!may_start(now))
        return false;
    started(now);
    return true;
}

GatedCues::GatedCues(const std::array<std::chrono::milliseconds, 6>& lengths, Start start, Now now)
    : gates_{CueGate(lengths[0]), CueGate(lengths[1]), CueGate(lengths[2]),
             CueGate(lengths[3]), CueGate(lengths[4]), CueGate(lengths[5])},
      start_(std::move(start)), now_(std::move(now))
{
}

void GatedCues::play(Cue cue)
{
    const auto index = static_cast<std::size_t>(cue);
    if (index >= gates_.size())
        return;
    const CueClock::time_point now = now_();
    Retry& retry = retries_[index];
    if (!gates_[index].may_start(now) || now < retry.not_before)
        return;
    bool started = false;
    try {
        started = start_(cue);
    } catch (const std::exception& e) {
        // A play request never reports an error to the user; the cue is
        // simply not heard.
        qWarning("sound cue %d not played: %s", static_cast<int>(index), e.what());
    } catch (...) {
        qWarning("sound cue %d not played", static_cast<int>(index));
    }
    if (started) {
        gates_[index].started(now);
        retry = {};
        return;
    }
    // Tried again at the next request; after failures in a row, not before
    // 1 s, 2 s, 4 s ... 64 s have passed.
    ++retry.failures;
    if (retry.failures >= 2) {
        const int doublings = std::min(retry.failures - 2, 6);
        retry.not_before = now + std::chrono::seconds(1 << doublings);
    }
}

bool CueStreams::start(Cue cue)
{
    std::unique_ptr<CueStream>& stream = streams_[static_cast<std::size_t>(cue)];
    if (!stream)
        stream = make_(cue);
    if (!stream)
        return false;
    if (stream->start())
        return true;
    stream.reset();
    return false;
}

namespace {

// The device plays a little behind the request; a cue counts as sounding
// until its buffer has been played out, so that a restart does not cut off
// the end of the previous play.
constexpr std::chrono::milliseconds kOutputLatency{50};

struct LoadedCue {
    QByteArray pcm;  // whole frames only
    QAudioFormat format;
    std::chrono::milliseconds length{0};
};

LoadedCue load_cue(const tarsel::EngineContext& context, const char* program_path)
{
    std::string bytes;
    try {
        bytes = tarsel::read_file(context, program_path);
    } catch (const FileError& e) {
        throw SoundOpenError(e.what());
    }
    const WavParseResult parsed = parse_wav(bytes);
    if (!parsed)
        throw SoundOpenError(std::string(program_path) + ": " + parsed.error);
    const WavHeader& header = *parsed.header;

    LoadedCue cue;
    cue.pcm = QByteArray(bytes.data() + header.data_offset, static_cast<qsizetype>(header.data_size));
    cue.format.setSampleRate(static_cast<int>(header.sample_rate));
    cue.format.setChannelCount(header.channels);
    cue.format.setSampleFormat(header.bits_per_sample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    cue.length = std::chrono::milliseconds(header.duration_ms);
    return cue;
}

// A cue played on the sound device through an output stream of its own, so
// that different cues can sound together.
class SinkStream final : public CueStream {
public:
    SinkStream(const QAudioDevice& device, const LoadedCue& cue)
    {
        buffer_.setData(cue.pcm);  // shared, not copied
        buffer_.open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device, cue.format);
    }

    bool start() override
    {
        sink_->stop();
        buffer_.seek(0);
        sink_->start(&buffer_);
        const QAudio::Error error = sink_->error();
        return sink_->state() != QAudio::StoppedState && error != QAudio::OpenError &&
            error != QAudio::FatalError && error != QAudio::IOError;
    }

private:
    QBuffer buffer_;
    std::unique_ptr<QAudioSink> sink_;  // declared last: goes first
};

// Streams on the default output device as it is when a stream is made; no
// stream for a format the device refuses, or without a device.
CueStreamFactory sink_streams(const std::shared_ptr<const std::array<LoadedCue, 6>>& cues)
{
    return [cues](Cue cue) -> std::unique_ptr<CueStream> {
        if (QMediaDevices::audioOutputs().isEmpty())
            return nullptr;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        const LoadedCue& loaded = (*cues)[static_cast<std::size_t>(cue)];
        if (device.isNull() || !device.isFormatSupported(loaded.format))
            return nullptr;
        return std::make_unique<SinkStream>(device, loaded);
    };
}

}  // namespace

std::unique_ptr<SoundCues> open_sound_cues(const tarsel::EngineContext& context)
{
    auto cues = std::make_shared<std::array<LoadedCue, 6>>();
    std::array<std::chrono::milliseconds, 6> lengths{};
    for (std::size_t i = 0; i < kCueFiles.size(); ++i) {
        (*cues)[i] = load_cue(context, kCueFiles[i]);
        lengths[i] = (*cues)[i].length + kOutputLatency;
    }
    auto streams = std::make_shared<CueStreams>(sink_streams(cues));
    return std::make_unique<GatedCues>(lengths, [streams](Cue cue) { return streams->start(cue); });
}

}  // namespace tarsel::gui
