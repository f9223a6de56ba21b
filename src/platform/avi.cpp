// FFmpeg behind pf::avi: libavformat reads the container, libavcodec decodes, libswscale turns
// frames into the surface's 16-bit format, libswresample turns sound into the mixer's.
#include "platform/avi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/fs.h"

#include "platform/dynlib.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pf::avi {
namespace {

// FFmpeg is loaded with the first video (platform/dynlib.h): the game's first screens play none,
// and FFmpeg's libraries are most of what the program loader would otherwise load at start.
#define SKARVEL_FFMPEG_FUNCTIONS(X) \
    X(av_channel_layout_default) \
    X(av_find_best_stream) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_unref) \
    X(av_free) \
    X(av_freep) \
    X(av_interleaved_write_frame) \
    X(av_log_set_level) \
    X(av_malloc) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_rescale) \
    X(av_rescale_q) \
    X(av_seek_frame) \
    X(av_strerror) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_find_encoder) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_seek_file) \
    X(avformat_write_header) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(avio_flush) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_getContext) \
    X(sws_scale)

// One member for each name in the list above. LoadFFmpeg expands the same list to fill them, so a
// new FFmpeg call needs just one new entry there.
struct FFmpeg {
    SKARVEL_FFMPEG_FUNCTIONS(SKARVEL_LIBRARY_FUNCTION)
};

FFmpeg g_ffmpeg;
LibrarySet g_ffmpegLibraries{SKARVEL_SONAME_AVFORMAT, SKARVEL_SONAME_AVCODEC, SKARVEL_SONAME_AVUTIL,
                             SKARVEL_SONAME_SWSCALE, SKARVEL_SONAME_SWRESAMPLE};

// Every way into this module loads FFmpeg first (LoadFFmpeg), so the table is filled wherever
// it is used.
const FFmpeg& Ff() { return g_ffmpeg; }

// Larger pictures than this are no game video; refusing them keeps a damaged header from
// asking for gigabytes.
constexpr int kMaxSide = 4096;

// Loads FFmpeg (once); false with the reason when it cannot be. Its own messages about damaged
// files go to stderr only when the debug output is asked for.
bool LoadFFmpeg(std::string* error) {
    return g_ffmpegLibraries.Load(
        [](LibrarySet& set) {
            auto& table = g_ffmpeg;
            SKARVEL_FFMPEG_FUNCTIONS(SKARVEL_BIND_LIBRARY_FUNCTION)
            if (!g_ffmpeg.av_log_set_level) return;
            // A value beginning with 1 lets warnings through; unset or anything else keeps FFmpeg
            // quiet.
            const char* debug = std::getenv("SKARVEL_DEBUG_OUTPUT");
            g_ffmpeg.av_log_set_level(debug && *debug == '1' ? AV_LOG_WARNING : AV_LOG_QUIET);
        },
        error);
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Ff().av_strerror(code, text, sizeof text);
    return text;
}

// Bytes in memory as an FFmpeg input.
struct MemoryInput {
    // A copy of the caller's data, so the caller's buffer may go once OpenMemory returns.
    std::vector<uint8_t> bytes;
    // Next byte to read; Read and Seek keep it between 0 and the size.
    int64_t position = 0;

    // Hands out at most what is left: with 10 bytes left a request for 4096 gives 10, and the next
    // call gives AVERROR_EOF.
    static int Read(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<MemoryInput*>(opaque);
        const int64_t left = static_cast<int64_t>(self->bytes.size()) - self->position;
        if (left <= 0) return AVERROR_EOF;
        const int n = static_cast<int>(std::min<int64_t>(left, size));
        std::memcpy(buffer, self->bytes.data() + self->position, static_cast<size_t>(n));
        self->position += n;
        return n;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemoryInput*>(opaque);
        const int64_t size = static_cast<int64_t>(self->bytes.size());
        // A question for the total length, which must not move the position. AVSEEK_FORCE is only
        // a hint that may be mixed into whence, so it is masked off before comparing.
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return size;
        int64_t target = offset;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: break;
        case SEEK_CUR: target = self->position + offset; break;
        case SEEK_END: target = size + offset; break;
        default: return -1;
        }
        // The end itself is a legal target, where the next Read reports the end of the file. A
        // refused target leaves the position as it was.
        if (target < 0 || target > size) return -1;
        self->position = target;
        return target;
    }
};

}  // namespace

// All that one open video holds. Setup fills it once the container is open, Start arms it, and
// each Present takes one picture from Decode, which passes sound to QueueAudio on the way. The raw
// FFmpeg pointers are owned here and begin as null, so the destructor can clear up after a step
// that failed halfway.
struct Stream::Impl {
    AVFormatContext* format = nullptr;
    // Set by OpenMemory alone; for files it stays null and libavformat does its own reading.
    AVIOContext* io = nullptr;
    // The callbacks of io hold a raw pointer to this. As a member it is destroyed after the
    // destructor's body, so it outlives the closing of format.
    std::unique_ptr<MemoryInput> memory;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    // The sink rate the resampler was built for; a different one makes QueueAudio build it anew.
    int resamplerRate = 0;
    // Not owned. While it is null, sound packets are dropped undecoded.
    AudioSink* sink = nullptr;
    std::vector<int16_t> audioOut;

    int width = 0;
    int height = 0;
    // Stays 0 when the container gives neither a duration nor a frame count.
    int64_t durationUs = 0;
    int64_t frameTimeUs = 0;
    bool started = false;
    // The decoder has been told that no more packets come and only gives back the pictures it
    // still holds.
    bool flushed = false;
    // Set at the end of the stream and by a failed decode or presentation; Start clears it.
    bool ended = false;
    // Frames shown since Start, and so also the number of the next frame when its due time is
    // worked out.
    int presented = 0;
    int64_t startCounter = 0;

    // The FFmpeg free functions used here accept null, so only io needs a test, for its buffer.
    // The format is closed before io because it may still refer to it; closing leaves a context
    // supplied by the caller alone.
    ~Impl() {
        Ff().sws_freeContext(scaler);
        Ff().swr_free(&resampler);
        Ff().av_packet_free(&packet);
        Ff().av_frame_free(&frame);
        Ff().av_frame_free(&audioFrame);
        Ff().avcodec_free_context(&video);
        Ff().avcodec_free_context(&audio);
        Ff().avformat_close_input(&format);
        if (io) {
            // Freed through io, since libavformat may have replaced the buffer first given to it.
            Ff().av_freep(&io->buffer);
            Ff().avio_context_free(&io);
        }
    }

    // Sets *out on success only, so a failed call leaves the member null and frees its own
    // context.
    bool OpenDecoder(int index, AVCodecContext** out) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVCodec* codec = Ff().avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        AVCodecContext* ctx = Ff().avcodec_alloc_context3(codec);
        if (!ctx) return false;
        // With one thread there is no frame threading, which would hold pictures back for further
        // packets.
        ctx->thread_count = 1;
        if (Ff().avcodec_parameters_to_context(ctx, par) < 0 || Ff().avcodec_open2(ctx, codec, nullptr) < 0) {
            Ff().avcodec_free_context(&ctx);
            return false;
        }
        *out = ctx;
        return true;
    }

    // The common second half of OpenFile and OpenMemory. A missing picture, size, frame rate or
    // video decoder refuses the file, while missing or undecodable sound does not. After success
    // the video decoder, both frames and the packet exist, and frameTimeUs is above 0, which
    // FrameCount relies on when it divides.
    bool Setup(std::string* error) {
        if (Ff().avformat_find_stream_info(format, nullptr) < 0) return Fail(error, "no stream information");
        videoIndex = Ff().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex < 0) return Fail(error, "no video stream");
        AVStream* vs = format->streams[videoIndex];
        width = vs->codecpar->width;
        height = vs->codecpar->height;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
            return Fail(error, "bad video size");
        // Frame time from the average rate, else the base rate; a stream that gives neither
        // cannot be paced (nor its frames counted) and is refused.
        AVRational rate = vs->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = vs->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) return Fail(error, "no frame rate");
        // Microseconds per frame, rounded to the nearest: 25 frames per second give 40000, and
        // 30000/1001 gives 33367. A rate above two million would round to 0 and is refused next.
        frameTimeUs = Ff().av_rescale(1'000'000, rate.den, rate.num);
        if (frameTimeUs <= 0) return Fail(error, "zero frame time");
        // The first usable source wins: the stream's duration in its own time base, then the
        // container's in AV_TIME_BASE units, then the frame count. By the last, 250 frames of
        // 40000 us make 10 seconds.
        if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
            durationUs = Ff().av_rescale_q(vs->duration, vs->time_base, AVRational{1, 1'000'000});
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            durationUs = Ff().av_rescale(format->duration, 1'000'000, AV_TIME_BASE);
        else if (vs->nb_frames > 0)
            durationUs = vs->nb_frames * frameTimeUs;
        if (durationUs < 0) durationUs = 0;
        if (!OpenDecoder(videoIndex, &video)) return Fail(error, "no decoder for the video");
        // Naming the video as the related stream prefers sound that belongs to the chosen picture.
        audioIndex = Ff().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
        // Back at -1, the index makes HasAudio false and keeps Decode from sending packets to a
        // null decoder.
        if (audioIndex >= 0 && !OpenDecoder(audioIndex, &audio)) audioIndex = -1;  // silent, then
        frame = Ff().av_frame_alloc();
        audioFrame = Ff().av_frame_alloc();
        packet = Ff().av_packet_alloc();
        if (!frame || !audioFrame || !packet) return Fail(error, "out of memory");
        return true;
    }

    static bool Fail(std::string* error, const char* why) {
        if (error) *error = why;
        return false;
    }

    // Empties the audio decoder after each packet, turning its frames into interleaved 16-bit
    // stereo at the sink's rate. Trouble with sound does not end the video: a frame that cannot be
    // converted is dropped and the loop goes on.
    void QueueAudio() {
        if (!sink || !audio) return;
        while (Ff().avcodec_receive_frame(audio, audioFrame) == 0) {
            // Asked for each frame, so a changed rate takes effect at once. A rate of 0, as from
            // CVideoSound without a mixer, drops the sound but still empties the decoder.
            const int rate = sink->SampleRate();
            if (rate <= 0 || audioFrame->sample_rate <= 0 || audioFrame->ch_layout.nb_channels <= 0) {
                Ff().av_frame_unref(audioFrame);
                continue;
            }
            // Built from a decoded frame, whose layout, format and rate are what the decoder
            // really delivers.
            if (!resampler || resamplerRate != rate) {
                Ff().swr_free(&resampler);
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                if (Ff().swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, rate, &audioFrame->ch_layout,
                                        static_cast<AVSampleFormat>(audioFrame->format),
                                        audioFrame->sample_rate, 0, nullptr) < 0 ||
                    Ff().swr_init(resampler) < 0) {
                    // This also sets the pointer to null, so the next frame tries again from the
                    // start.
                    Ff().swr_free(&resampler);
                    Ff().av_frame_unref(audioFrame);
                    continue;
                }
                resamplerRate = rate;
            }
            // An upper bound in stereo frames, counting what the resampler still holds: 1024
            // samples going from 22050 to 44100 Hz need room for at least 2048.
            const int room = Ff().swr_get_out_samples(resampler, audioFrame->nb_samples);
            if (room > 0) {
                // Two values per stereo frame, while room and got count frames. The output format
                // is interleaved, so one plane is enough.
                audioOut.resize(static_cast<size_t>(room) * 2);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(audioOut.data())};
                const int got =
                    Ff().swr_convert(resampler, out, room, const_cast<const uint8_t**>(audioFrame->extended_data),
                                audioFrame->nb_samples);
                if (got > 0) sink->Queue(audioOut.data(), static_cast<size_t>(got));
            }
            Ff().av_frame_unref(audioFrame);
        }
    }

    // The next decoded video frame into `frame`: Presented, EndOfStream or Error.
    Result Decode() {
        // Asks for a picture first and reads one packet only when the decoder wants input, since a
        // packet may give no picture or several. Sound packets met on the way are decoded at once,
        // so sound is queued as far as the file has been read for the picture.
        for (;;) {
            const int r = Ff().avcodec_receive_frame(video, frame);
            if (r == 0) return Result::Presented;
            if (r == AVERROR_EOF) return Result::EndOfStream;
            if (r != AVERROR(EAGAIN)) return Result::Error;
            // After the flush no input can follow, so asking for more would never lead anywhere.
            if (flushed) return Result::EndOfStream;
            const int read = Ff().av_read_frame(format, packet);
            if (read == AVERROR_EOF) {
                flushed = true;
                // A null packet starts draining: the decoder gives out the pictures it held back
                // and then reports its end.
                if (Ff().avcodec_send_packet(video, nullptr) < 0) return Result::EndOfStream;
                continue;
            }
            if (read < 0) return Result::Error;
            int sent = 0;
            if (packet->stream_index == videoIndex) {
                sent = Ff().avcodec_send_packet(video, packet);
            } else if (packet->stream_index == audioIndex && sink) {
                // The result of the send does not reach sent, so a bad sound packet costs its
                // sound and the picture goes on.
                if (Ff().avcodec_send_packet(audio, packet) == 0) QueueAudio();
            }
            // Released before the error check, so the packet is empty on either way out.
            Ff().av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) return Result::Error;
        }
    }

    // Prepares the conversion first, then waits, and locks the surface only once the frame is due,
    // so the lock is not held during the wait. After an error or the end, further calls give
    // EndOfStream until Start; a null target is refused without ending the stream.
    Result Present(Surface* target, bool pace) {
        if (!target) return Result::Error;
        if (ended) return Result::EndOfStream;
        const Result decoded = Decode();
        if (decoded != Result::Presented) {
            ended = true;
            return decoded;
        }
        const int fw = frame->width, fh = frame->height;
        const PixelFormat& pf = target->Format();
        AVPixelFormat dst = AV_PIX_FMT_NONE;
        // The green mask tells the two supported layouts apart: six bits of green mean 5-6-5, five
        // bits mean 5-5-5. Other surfaces are refused.
        if (pf.rgbBitCount == 16 && pf.gBitMask == 0x07E0)
            dst = AV_PIX_FMT_RGB565LE;
        else if (pf.rgbBitCount == 16 && pf.gBitMask == 0x03E0)
            dst = AV_PIX_FMT_RGB555LE;
        // The conversion writes the whole frame from the top-left corner, so a frame larger than
        // the surface would run past its memory. The decoded frame's own size is tested, as it can
        // differ from the header's.
        if (dst == AV_PIX_FMT_NONE || fw <= 0 || fh <= 0 || fw > static_cast<int>(target->Width()) ||
            fh > static_cast<int>(target->Height()) || frame->format < 0) {
            Ff().av_frame_unref(frame);
            ended = true;
            return Result::Error;
        }
        // Source and target have the same size, so only the pixel format changes. The context is
        // reused until a size or format differs, and is then replaced.
        scaler = Ff().sws_getCachedContext(scaler, fw, fh, static_cast<AVPixelFormat>(frame->format), fw, fh, dst,
                                      SWS_POINT, nullptr, nullptr, nullptr);
        if (!scaler) {
            Ff().av_frame_unref(frame);
            ended = true;
            return Result::Error;
        }
        if (pace) {
            // Frame n is due n frame times after Start, whatever the file's own time stamps say
            // (a damaged stamp must not stall the game).
            const int64_t freq = PerfFrequency();
            // Counted from Start and not from the previous frame, so one late frame does not push
            // back those after it. With 40000 us per frame and a million ticks per second, frame 0
            // is due at once and frame 25 a million ticks later.
            const int64_t due =
                startCounter + Ff().av_rescale(static_cast<int64_t>(presented) * frameTimeUs, freq, 1'000'000);
            for (int64_t now = PerfCounter(); now < due;) {
                // Sleeps to within about a millisecond of the due time and then yields, because a
                // sleep may last longer than asked: 12.5 ms left give a sleep of 11, and less than
                // 2 ms left only yields.
                const int64_t leftMs = (due - now) * 1000 / freq;
                if (leftMs > 1)
                    SleepMs(static_cast<uint32_t>(leftMs - 1));
                else
                    YieldThread();
                // Scripted runs step game time only between updates, so their clock does not move
                // in a sleep: waiting for it would hold the game in this update for ever. The
                // frame is then shown at once, one per update.
                const int64_t after = PerfCounter();
                if (after == now) break;
                now = after;
            }
        }
        SurfaceDesc desc;
        // Stays an error when the lock fails or the conversion gives fewer rows than the frame
        // has.
        Result result = Result::Error;
        if (Succeeded(target->Lock(nullptr, &desc, DDLOCK_WAIT))) {
            // A packed 16-bit picture uses the first plane only. The surface's own pitch is passed
            // because its rows may be longer than the frame's.
            uint8_t* planes[4] = {static_cast<uint8_t*>(desc.surface), nullptr, nullptr, nullptr};
            int pitches[4] = {desc.pitch, 0, 0, 0};
            if (Ff().sws_scale(scaler, frame->data, frame->linesize, 0, fh, planes, pitches) == fh)
                result = Result::Presented;
            target->Unlock();
        }
        Ff().av_frame_unref(frame);
        if (result == Result::Presented)
            ++presented;
        else
            ended = true;
        return result;
    }
};

Stream::Stream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because destroying m_impl needs the complete Impl.
Stream::~Stream() = default;

// Null on failure, with the reason in error if one was given. FFmpeg must be loaded before an Impl
// exists, since even the Impl's destructor calls through the table.
std::unique_ptr<Stream> Stream::OpenFile(const std::string& path, std::string* error) {
    if (!LoadFFmpeg(error)) return nullptr;
    const std::string native = Resolve(path);
    // FFmpeg would also accept URLs as names; this test keeps it to files on disk.
    if (!IsRegularFile(native)) {
        if (error) *error = "no such file";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // On failure FFmpeg frees the context and clears the pointer, so the destructor does not close
    // it a second time.
    const int r = Ff().avformat_open_input(&impl->format, native.c_str(), nullptr, nullptr);
    if (r < 0) {
        if (error) *error = AvError(r);
        return nullptr;
    }
    if (!impl->Setup(error)) return nullptr;
    return std::unique_ptr<Stream>(new Stream(std::move(impl)));
}

std::unique_ptr<Stream> Stream::OpenMemory(const uint8_t* bytes, size_t size, std::string* error) {
    if (!LoadFFmpeg(error)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->memory = std::make_unique<MemoryInput>();
    impl->memory->bytes.assign(bytes, bytes + size);
    // The I/O buffer must come from av_malloc, because libavformat may free or replace it.
    constexpr int kBuffer = 4096;
    auto* buffer = static_cast<uint8_t*>(Ff().av_malloc(kBuffer));
    impl->io = buffer ? Ff().avio_alloc_context(buffer, kBuffer, 0, impl->memory.get(), &MemoryInput::Read,
                                           nullptr, &MemoryInput::Seek)
                      : nullptr;
    impl->format = Ff().avformat_alloc_context();
    if (!impl->io || !impl->format) {
        // Without io the destructor cannot reach the buffer, so it is freed here; null is allowed.
        if (!impl->io) Ff().av_free(buffer);
        if (error) *error = "out of memory";
        return nullptr;
    }
    // Must be set before opening: libavformat then reads through the MemoryInput callbacks and
    // leaves the freeing of io to the Impl.
    impl->format->pb = impl->io;
    // There is no name to go by, so the container type is found from the content alone.
    const int r = Ff().avformat_open_input(&impl->format, nullptr, nullptr, nullptr);
    if (r < 0) {
        if (error) *error = AvError(r);
        return nullptr;
    }
    if (!impl->Setup(error)) return nullptr;
    return std::unique_ptr<Stream>(new Stream(std::move(impl)));
}

int Stream::Width() const { return m_impl->width; }
int Stream::Height() const { return m_impl->height; }
int64_t Stream::DurationUs() const { return m_impl->durationUs; }
int64_t Stream::FrameTimeUs() const { return m_impl->frameTimeUs; }
// Whole frame times in the duration, rounded down: 10000000 us at 40000 us give 250. It rests on
// the file's stated figures, so the number of frames really decoded can differ.
int Stream::FrameCount() const {
    return static_cast<int>(std::min<int64_t>(m_impl->durationUs / m_impl->frameTimeUs, INT32_MAX));
}
bool Stream::HasAudio() const { return m_impl->audioIndex >= 0; }
int Stream::PresentedCount() const { return m_impl->presented; }
// The caller keeps ownership, and the sink must live as long as it is set here. A change counts
// from the next sound packet read.
void Stream::SetAudioSink(AudioSink* sink) { m_impl->sink = sink; }

// Must succeed once before PresentNext. The first call finds the file at its beginning; a later
// one rewinds first, and when that fails the flags and counters stay as they were.
bool Stream::Start() {
    Impl& s = *m_impl;
    if (s.started) {
        // Seeks to the video keyframe at or before 0; if the container refuses, a second attempt
        // accepts any position up to 0.
        if (Ff().av_seek_frame(s.format, s.videoIndex, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
            Ff().avformat_seek_file(s.format, -1, INT64_MIN, 0, 0, 0) < 0)
            return false;
        // The decoders still hold old data or the drained state from the last play. Without the
        // flush they would give stale pictures or report the end at once.
        Ff().avcodec_flush_buffers(s.video);
        if (s.audio) Ff().avcodec_flush_buffers(s.audio);
    }
    s.started = true;
    s.flushed = false;
    s.ended = false;
    s.presented = 0;
    // Read after the rewind, so the time spent seeking does not make the first frames late.
    s.startCounter = PerfCounter();
    return true;
}

Stream::Result Stream::PresentNext(Surface* target, bool pace) {
    // Before Start there is no start time to pace by.
    if (!m_impl->started) return Result::Error;
    return m_impl->Present(target, pace);
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// The muxer writes through its own I/O into a temporary the file layer made (pf::TemporaryFile),
// never into whatever stands at a name; it seeks back to fill in its header at the end.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const uint8_t*;
#else
using WrittenBytes = uint8_t*;  // the written bytes come as not const before FFmpeg 7
#endif
// The callbacks take the temporary's FILE as opaque; they neither own nor close it.
struct FileOutput {
    static int Write(void* opaque, WrittenBytes buffer, int size) {
        auto* f = static_cast<std::FILE*>(opaque);
        const size_t n = static_cast<size_t>(size);
        // A short write counts as failure; libavformat keeps it in the context's error field,
        // which WriteAvi reads at the end.
        return std::fwrite(buffer, 1, n, f) == n ? size : AVERROR(EIO);
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* f = static_cast<std::FILE*>(opaque);
        // Goes to the end for the size and then back, because the muxer carries on writing where
        // it was.
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) {
            const off_t here = ftello(f);
            const off_t size = here >= 0 && fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
            return size >= 0 && fseeko(f, here, SEEK_SET) == 0 ? size : AVERROR(EIO);
        }
        // The C library knows only the plain SEEK values, so the hint flag is removed. The caller
        // expects the new position, which fseeko does not return.
        if (fseeko(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(EIO);
        return ftello(f);
    }
};

// Owns the encoding objects, so an early return from WriteAvi frees them. The two streams belong
// to out and go with it; io uses the temporary's FILE without owning it.
struct Writer {
    AVFormatContext* out = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;

    ~Writer() {
        Ff().sws_freeContext(scaler);
        Ff().av_packet_free(&packet);
        Ff().av_frame_free(&frame);
        Ff().avcodec_free_context(&video);
        Ff().avcodec_free_context(&audio);
        if (out) Ff().avformat_free_context(out);
        if (io) {
            Ff().av_freep(&io->buffer);
            Ff().avio_context_free(&io);
        }
    }

    // Writes out the packets the encoder has ready. A wish for more input and the end after a null
    // frame both count as success.
    bool Drain(AVCodecContext* ctx, AVStream* stream) {
        for (;;) {
            const int r = Ff().avcodec_receive_packet(ctx, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // The muxer may choose another time base for the stream when it writes the header.
            // From 1/25 to 1/1000, for example, stamp 3 becomes 120.
            Ff().av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This takes over the packet's data and leaves it blank, ready for the next round.
            if (Ff().av_interleaved_write_frame(out, packet) < 0) return false;
        }
    }
};

bool WriteFail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

// Encodes RGB frames as MPEG-4 video and, if there are samples, mono 16-bit PCM sound. The header
// comes before the first packet, and both encoders are drained before the trailer. The target is
// replaced only after all of this succeeded, so a failed run leaves an existing file as it was.
bool WriteAvi(const std::string& path, const AviWriteOptions& o,
              const std::vector<std::vector<uint8_t>>& rgbFrames, const std::vector<int16_t>& monoAudio,
              std::string* error) {
    if (!LoadFFmpeg(error)) return false;
    // The encoder's 4:2:0 format keeps one colour sample for each 2 by 2 pixels, so both sides
    // must be even.
    if (o.width <= 0 || o.height <= 0 || (o.width & 1) || (o.height & 1) || o.framesPerSecond <= 0)
        return WriteFail(error, "bad size or rate");
    // Three bytes per pixel in rows without padding: 320 by 240 takes 230400. The scaler reads
    // that much unchecked, so the sizes are tested before any encoding.
    const size_t frameBytes = static_cast<size_t>(o.width) * o.height * 3;
    for (const auto& f : rgbFrames)
        if (f.size() != frameBytes) return WriteFail(error, "frame of the wrong size");
    const std::string target = Resolve(path);
    TemporaryFile temporary;
    if (!temporary.Create(target)) return WriteFail(error, "cannot create a temporary file beside " + target);

    bool ok = false;
    {
        // Lives in its own block, so the muxer and its I/O context are gone before the temporary
        // is put in place.
        Writer w;
        if (Ff().avformat_alloc_output_context2(&w.out, nullptr, "avi", nullptr) < 0 || !w.out)
            return WriteFail(error, "no AVI muxer");
        // Together with the encoders' own flags this keeps FFmpeg's version text out of the file.
        w.out->flags |= AVFMT_FLAG_BITEXACT;

        const AVCodec* vcodec = Ff().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!vcodec) return WriteFail(error, "no MPEG-4 encoder");
        w.video = Ff().avcodec_alloc_context3(vcodec);
        w.video->width = o.width;
        w.video->height = o.height;
        // One tick is one frame, so a frame's time stamp is simply its index.
        w.video->time_base = AVRational{1, o.framesPerSecond};
        w.video->framerate = AVRational{o.framesPerSecond, 1};
        w.video->pix_fmt = AV_PIX_FMT_YUV420P;
        w.video->gop_size = 25;
        w.video->max_b_frames = 0;
        w.video->thread_count = 1;
        w.video->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
        // The QSCALE flag asks for constant quality, where 2 is the finest and 31 the coarsest.
        // FF_QP2LAMBDA is 118, so 2 becomes 236 in the encoder's units.
        w.video->global_quality = FF_QP2LAMBDA * std::clamp(o.quality, 2, 31);
        // Has to be decided before the encoder is opened, which is when it places its header data.
        if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (Ff().avcodec_open2(w.video, vcodec, nullptr) < 0)
            return WriteFail(error, "cannot open the video encoder");
        w.videoStream = Ff().avformat_new_stream(w.out, nullptr);
        // Copied after opening, when the encoder has filled in its header data.
        if (!w.videoStream || Ff().avcodec_parameters_from_context(w.videoStream->codecpar, w.video) < 0)
            return WriteFail(error, "cannot add the video stream");
        w.videoStream->time_base = w.video->time_base;
        w.videoStream->avg_frame_rate = w.video->framerate;

        // Without samples there is no sound stream, and w.audio stays null for the tests further
        // down.
        if (!monoAudio.empty()) {
            const AVCodec* acodec = Ff().avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
            if (!acodec) return WriteFail(error, "no PCM encoder");
            w.audio = Ff().avcodec_alloc_context3(acodec);
            w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
            w.audio->sample_rate = o.audioRate;
            Ff().av_channel_layout_default(&w.audio->ch_layout, 1);
            w.audio->time_base = AVRational{1, o.audioRate};
            w.audio->flags |= AV_CODEC_FLAG_BITEXACT;
            if (Ff().avcodec_open2(w.audio, acodec, nullptr) < 0)
                return WriteFail(error, "cannot open the audio encoder");
            w.audioStream = Ff().avformat_new_stream(w.out, nullptr);
            if (!w.audioStream || Ff().avcodec_parameters_from_context(w.audioStream->codecpar, w.audio) < 0)
                return WriteFail(error, "cannot add the audio stream");
            w.audioStream->time_base = w.audio->time_base;
        }

        constexpr int kBuffer = 32768;
        auto* buffer = static_cast<uint8_t*>(Ff().av_malloc(kBuffer));
        w.io = buffer ? Ff().avio_alloc_context(buffer, kBuffer, 1, temporary.Stream(), nullptr,
                                                &FileOutput::Write, &FileOutput::Seek)
                      : nullptr;
        if (!w.io) {
            Ff().av_free(buffer);
            return WriteFail(error, "out of memory");
        }
        w.out->pb = w.io;
        // Marks pb as supplied from outside, so libavformat does not close it.
        w.out->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (Ff().avformat_write_header(w.out, nullptr) < 0) return WriteFail(error, "cannot write the header");

        w.frame = Ff().av_frame_alloc();
        w.packet = Ff().av_packet_alloc();
        w.scaler = Ff().sws_getContext(o.width, o.height, AV_PIX_FMT_RGB24, o.width, o.height, AV_PIX_FMT_YUV420P,
                                  SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        if (!w.frame || !w.packet || !w.scaler) return WriteFail(error, "out of memory");

        // Not part of Writer, so it is freed by hand after the loop. The steps up to there report
        // failure through good instead of returning, which would skip that.
        AVFrame* audioFrame = nullptr;
        size_t audioDone = 0;
        int64_t audioPts = 0;
        // Encodes the samples before index until that are not yet done, in pieces of at most 1024:
        // 2500 waiting samples go as 1024, 1024 and 452. An index past the end is cut back, so
        // sound shorter than the picture just stops.
        auto writeAudioUpTo = [&](size_t until) -> bool {
            if (!w.audio) return true;
            until = std::min(until, monoAudio.size());
            while (audioDone < until) {
                const int n = static_cast<int>(std::min<size_t>(1024, until - audioDone));
                if (!audioFrame) audioFrame = Ff().av_frame_alloc();
                // The encoder may still refer to the last buffer. This drops only our hold on it
                // and clears the fields, so they are set again and a fresh buffer is taken.
                Ff().av_frame_unref(audioFrame);
                audioFrame->format = AV_SAMPLE_FMT_S16;
                audioFrame->sample_rate = o.audioRate;
                Ff().av_channel_layout_default(&audioFrame->ch_layout, 1);
                audioFrame->nb_samples = n;
                if (Ff().av_frame_get_buffer(audioFrame, 0) < 0) return false;
                std::memcpy(audioFrame->data[0], monoAudio.data() + audioDone, static_cast<size_t>(n) * 2);
                audioFrame->pts = audioPts;
                audioPts += n;
                audioDone += static_cast<size_t>(n);
                if (Ff().avcodec_send_frame(w.audio, audioFrame) < 0 || !w.Drain(w.audio, w.audioStream))
                    return false;
            }
            return true;
        };

        bool good = true;
        for (size_t i = 0; good && i < rgbFrames.size(); ++i) {
            // The sound up to the end of frame i goes in before its picture, which keeps both
            // close together in the file. Working from the total keeps rounding from adding up: at
            // 22050 Hz and 24 frames per second, frame 0 ends at sample 918, frame 1 at 1837 and
            // frame 23 at exactly 22050.
            good = writeAudioUpTo((i + 1) * static_cast<size_t>(o.audioRate) /
                                  static_cast<size_t>(o.framesPerSecond));
            Ff().av_frame_unref(w.frame);
            w.frame->format = AV_PIX_FMT_YUV420P;
            w.frame->width = o.width;
            w.frame->height = o.height;
            // Also catches a failure of the sound just above.
            if (!good || Ff().av_frame_get_buffer(w.frame, 0) < 0) {
                good = false;
                break;
            }
            const uint8_t* src[1] = {rgbFrames[i].data()};
            const int srcStride[1] = {o.width * 3};
            Ff().sws_scale(w.scaler, src, srcStride, 0, o.height, w.frame->data, w.frame->linesize);
            w.frame->pts = static_cast<int64_t>(i);
            // In constant-quality mode the encoder takes the value from the frame, so it is
            // repeated on each one.
            w.frame->quality = w.video->global_quality;
            good = Ff().avcodec_send_frame(w.video, w.frame) >= 0 && w.Drain(w.video, w.videoStream);
        }
        // Writes the sound that lasts longer than the picture.
        good = good && writeAudioUpTo(monoAudio.size());
        Ff().av_frame_free(&audioFrame);
        // A null frame tells the encoder that the input is over, so it hands out the packets it
        // still holds.
        if (good) good = Ff().avcodec_send_frame(w.video, nullptr) >= 0 && w.Drain(w.video, w.videoStream);
        if (good && w.audio)
            good = Ff().avcodec_send_frame(w.audio, nullptr) >= 0 && w.Drain(w.audio, w.audioStream);
        if (good) good = Ff().av_write_trailer(w.out) >= 0;
        if (good) {
            // The last buffered bytes reach Write only here, so a failure can show up in the error
            // field after every call above has succeeded.
            Ff().avio_flush(w.io);
            good = w.io->error == 0;
        }
        ok = good;
    }
    // The temporary is removed when it is not put in place.
    if (!ok) return WriteFail(error, "encoding failed");
    if (!temporary.PutInPlace(Sync::Durable)) return WriteFail(error, "cannot write " + target);
    return true;
}

}  // namespace pf::avi
