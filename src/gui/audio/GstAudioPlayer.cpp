/*
 * Plays the audio of one file at a time through a GStreamer playbin. Build creates a pipeline and
 * brings it to the paused state without touching the file in use; Adopt then closes that file,
 * passes on the collected reports and takes the new pipeline over. Open does both at once, while
 * PrepareOpen and FinishOpen split them so that the slow part can run ahead. The Stopped flag
 * separates stopped from paused, since GStreamer is in its paused state for both.
 */
#include "gui/audio/GstAudioPlayer.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <gst/gst.h>

#include "core/MessageCatalogue.h"
#include "preview/PlayState.h"

namespace fw {

namespace {

GstElement* AsElement(void* p)
{
    return static_cast<GstElement*>(p);
}

// Long enough for a decoder to preroll a large file on a loaded machine.
constexpr GstClockTime SettleTimeout = 20 * GST_SECOND;

// Walks through nested bins as well and adds the factory name where the element name does not
// begin with it: "decodebin0" made by "decodebin" stays as it is, while "source" made by "filesrc"
// becomes "source (filesrc)".
void CollectNames(GstBin* bin, std::vector<std::string>& names)
{
    GstIterator* it = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto* e = GST_ELEMENT(g_value_get_object(&item));
            gchar* name = gst_element_get_name(e);
            gchar* factory = nullptr;
            if (GstElementFactory* f = gst_element_get_factory(e))
                factory = g_strdup(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)));
            std::string text = name ? name : "";
            if (factory && text.rfind(factory, 0) != 0)
                text += std::string(" (") + factory + ")";
            names.push_back(text.substr(0, 128));
            g_free(name);
            g_free(factory);
            g_value_reset(&item);
            break;
        }
        // The bin changed during the walk, so it starts over; without clearing, elements already
        // seen would be listed twice.
        case GST_ITERATOR_RESYNC:
            names.clear();
            gst_iterator_resync(it);
            break;
        default:
            done = true;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

} // namespace

// A sink description passed in wins over FW_AUDIO_SINK; if both are empty, playbin chooses the
// output itself. gst_init_check is used because gst_init would end the program on failure.
TGstAudioPlayer::TGstAudioPlayer(std::function<void(const std::string&)> report, std::string sinkDescription)
    : Reporter(std::move(report)), SinkDescription(std::move(sinkDescription))
{
    if (SinkDescription.empty())
        if (const char* env = std::getenv("FW_AUDIO_SINK"))
            SinkDescription = env;
    gst_init_check(nullptr, nullptr, nullptr);
}

TGstAudioPlayer::~TGstAudioPlayer()
{
    Close();
    Discard(Prepared);
}

void TGstAudioPlayer::Report(const std::string& text) const
{
    if (Reporter)
        Reporter(text);
}

// Blocks until the pipeline reports that its state change is done or has failed, for at most
// SettleTimeout. Messages of other kinds are dropped while waiting. On false, why holds the
// reason.
bool TGstAudioPlayer::WaitSettled(void* pipeline, std::string& why)
{
    GstElement* p = AsElement(pipeline);
    GstBus* bus = gst_element_get_bus(p);
    bool ok = false;
    for (;;) {
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, SettleTimeout, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        if (!m) {
            why = "no answer from the pipeline";
            break;
        }
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(m, &err, &debug);
            why = err ? err->message : "unknown error";
            if (err)
                g_error_free(err);
            g_free(debug);
            gst_message_unref(m);
            break;
        }
        gst_message_unref(m);
        ok = true;
        break;
    }
    gst_object_unref(bus);
    return ok;
}

// Reports are collected in the result rather than sent, so nothing reaches the listener before
// Adopt. Each failure path releases playbin and returns before Pipeline is set, which is how Adopt
// recognises a failed opening.
TGstAudioPlayer::TOpening TGstAudioPlayer::Build(const std::string& fileName) const
{
    TOpening o;
    o.FileName = fileName;
    o.Built = true;
    const std::string failed = Msg("ERR1", MsgPlace::GstAudio);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        o.Reports.push_back(failed + "\r" + Msg("ERR2"));
        return o;
    }
    // Audio only: a video stream in the file is not shown here.
    g_object_set(playbin, "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    if (!SinkDescription.empty()) {
        GError* err = nullptr;
        // TRUE gives the bin ghost pads for its unlinked pads, which playbin needs to connect to
        // it.
        GstElement* sink = gst_parse_bin_from_description(SinkDescription.c_str(), TRUE, &err);
        if (!sink) {
            o.Reports.push_back(failed + "\r" + (err ? err->message : SinkDescription));
            if (err)
                g_error_free(err);
            gst_object_unref(playbin);
            return o;
        }
        g_object_set(playbin, "audio-sink", sink, nullptr);
    }
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(fileName, ec).string();
    GError* err = nullptr;
    gchar* uri = gst_filename_to_uri(absolute.c_str(), &err);
    if (!uri) {
        o.Reports.push_back(failed + "\r" + Msg("FGR4") + (err ? std::string("\r") + err->message : std::string()));
        if (err)
            g_error_free(err);
        gst_object_unref(playbin);
        return o;
    }
    g_object_set(playbin, "uri", uri, nullptr);
    g_free(uri);

    std::string why;
    // Going to paused makes the pipeline decode up to its first output, which shows whether the
    // file can be played. If the state change fails at once, WaitSettled is skipped and why stays
    // empty, so the report below carries no detail.
    const bool rendered = gst_element_set_state(playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE
                          && WaitSettled(playbin, why);
    // A file playbin cannot decode at all still prerolls when it has no audio stream.
    gint audioStreams = 0;
    if (rendered)
        g_object_get(playbin, "n-audio", &audioStreams, nullptr);
    if (!rendered || audioStreams < 1) {
        o.Reports.push_back(failed + "\r" + Msg("FGR4") + (why.empty() ? std::string() : "\r" + why));
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
        return o;
    }
    // Nothing reads the bus while the file is open; its messages are dropped as they come.
    GstBus* bus = gst_element_get_bus(playbin);
    // This must follow WaitSettled, which needs the messages from this bus.
    gst_bus_set_flushing(bus, TRUE);
    gst_object_unref(bus);
    CollectNames(GST_BIN(playbin), o.Filters);
    const std::string base = std::filesystem::path(fileName).filename().string();
    // Elements may be named after the file itself; such entries are removed. For "music/a.wav"
    // that drops "a.wav" and both forms of the path, but keeps "wavparse0".
    std::erase_if(o.Filters, [&](const std::string& n) { return n == fileName || n == absolute || n == base; });
    std::string list = Msg("FGR1");
    for (const std::string& n : o.Filters)
        list += "\r\t\t" + n;
    o.Reports.push_back(list);
    o.Pipeline = playbin;
    return o;
}

// The old file is closed even if the new opening failed. Ownership of the pipeline moves here, and
// opening is left empty, so a later Discard cannot release it a second time.
bool TGstAudioPlayer::Adopt(TOpening& opening)
{
    Close();
    for (const std::string& text : opening.Reports)
        Report(text);
    Pipeline = std::exchange(opening.Pipeline, nullptr);
    Filters = std::move(opening.Filters);
    Stopped = true;
    opening = {};
    return Pipeline != nullptr;
}

// GStreamer requires an element to be in the NULL state before its last reference goes. An opening
// without a pipeline is merely reset.
void TGstAudioPlayer::Discard(TOpening& opening)
{
    if (opening.Pipeline) {
        gst_element_set_state(AsElement(opening.Pipeline), GST_STATE_NULL);
        gst_object_unref(AsElement(opening.Pipeline));
    }
    opening = {};
}

// The current file is closed before the new pipeline is built, whereas PrepareOpen builds one
// while the current file stays open.
bool TGstAudioPlayer::Open(const std::string& fileName)
{
    Discard(Prepared);
    Close();
    TOpening opening = Build(fileName);
    return Adopt(opening);
}

void TGstAudioPlayer::PrepareOpen(const std::string& fileName)
{
    Discard(Prepared);
    Prepared = Build(fileName);
}

// The names must match exactly: after preparing "a.wav", a request for "./a.wav" opens from
// scratch. A prepared opening that failed is not tried again; Adopt delivers its reports and
// returns false.
bool TGstAudioPlayer::FinishOpen(const std::string& fileName)
{
    if (!Prepared.Built || Prepared.FileName != fileName)
        return Open(fileName);
    return Adopt(Prepared);
}

// Leaves a prepared opening alone, so Adopt can call this while taking Prepared over.
void TGstAudioPlayer::Close()
{
    if (!Pipeline)
        return;
    gst_element_set_state(AsElement(Pipeline), GST_STATE_NULL);
    gst_object_unref(AsElement(Pipeline));
    Pipeline = nullptr;
    Filters.clear();
    Stopped = true;
}

void TGstAudioPlayer::Play()
{
    if (!Pipeline)
        return;
    Stopped = false;
    gst_element_set_state(AsElement(Pipeline), GST_STATE_PLAYING);
}

void TGstAudioPlayer::Pause()
{
    if (!Pipeline)
        return;
    Stopped = false;
    gst_element_set_state(AsElement(Pipeline), GST_STATE_PAUSED);
    // Waits for the change to finish, so that a following Position or State sees the paused
    // pipeline.
    gst_element_get_state(AsElement(Pipeline), nullptr, nullptr, SettleTimeout);
}

// The pipeline stays loaded and paused at the start, so Play can begin again without reopening the
// file.
void TGstAudioPlayer::Stop()
{
    if (!Pipeline)
        return;
    gst_element_set_state(AsElement(Pipeline), GST_STATE_PAUSED);
    Seek(0);
    Stopped = true;
}

// Negative times count as 0, and 1500 becomes 1,500,000,000 nanoseconds. Stopped is left
// unchanged, so seeking in a stopped file does not turn it into a paused one.
bool TGstAudioPlayer::Seek(int64_t milliseconds)
{
    if (!Pipeline)
        return false;
    const bool ok = gst_element_seek_simple(AsElement(Pipeline), GST_FORMAT_TIME,
                                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                            std::max<int64_t>(0, milliseconds) * GST_MSECOND);
    // A flushing seek prerolls again; the position is only right once that is done.
    gst_element_get_state(AsElement(Pipeline), nullptr, nullptr, SettleTimeout);
    return ok;
}

// Rounds nanoseconds to the nearest millisecond, so 1,500,000 gives 2. The result is also 0 when
// no file is open or the pipeline cannot tell its position.
int64_t TGstAudioPlayer::Position() const
{
    if (!Pipeline)
        return 0;
    gint64 pos = 0;
    if (!gst_element_query_position(AsElement(Pipeline), GST_FORMAT_TIME, &pos))
        return 0;
    return std::llround(static_cast<double>(pos) / GST_MSECOND);
}

// Waits for a pending state change before judging. A file just adopted is paused in GStreamer but
// counts as stopped until Play or Pause clears the flag.
TPlayState TGstAudioPlayer::State() const
{
    if (!Pipeline)
        return TPlayState::NotOpen;
    GstState state = GST_STATE_NULL;
    gst_element_get_state(AsElement(Pipeline), &state, nullptr, SettleTimeout);
    if (state == GST_STATE_PLAYING)
        return TPlayState::Playing;
    if (state == GST_STATE_PAUSED && !Stopped)
        return TPlayState::Paused;
    return TPlayState::Stopped;
}

} // namespace fw
