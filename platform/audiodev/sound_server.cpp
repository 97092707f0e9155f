// libpulse's asynchronous API on its threaded main loop. Every libpulse call of the main thread
// is made under the loop's lock and only sends a request; the answers arrive as callbacks on the
// loop's thread, which keeps the listing (under a mutex of its own, so readers never take the
// loop's lock) and delivers the stream's samples.

#include "platform/audiodev/sound_server.h"

#include "platform/audiodev/record_feed.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace audiodev {
namespace {

constexpr pa_usec_t kReconnectUsec = 500'000;

ServerDevice DeviceOf(std::uint32_t index, const char* name, const char* description,
                      const pa_sample_spec& spec, const pa_channel_map& map) {
  ServerDevice device;
  device.index = index;
  device.name = name ? name : "";
  device.description = description && *description ? description : device.name;
  device.channels = spec.channels;
  device.rate = spec.rate;
  for (unsigned c = 0; c < map.channels; ++c) {
    device.positions.push_back(map.map[c]);
    device.channelNames.emplace_back(pa_channel_position_to_pretty_string(map.map[c]));
  }
  return device;
}

// The sample format and channel map a record request asks for; false when the request cannot
// be recorded.
bool RecordFormatOf(const RecordRequest& request, pa_sample_spec& spec, pa_channel_map& map) {
  spec.format = PA_SAMPLE_FLOAT32NE;
  spec.rate = static_cast<std::uint32_t>(request.rate);
  spec.channels = static_cast<std::uint8_t>(
      std::clamp(request.sourceChannels, 0, static_cast<int>(PA_CHANNELS_MAX)));
  pa_channel_map_init(&map);
  map.channels = spec.channels;
  for (std::size_t c = 0; c < request.positions.size() && c < map.channels; ++c)
    map.map[c] = static_cast<pa_channel_position_t>(request.positions[c]);
  if (!pa_channel_map_valid(&map))
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  const bool fits = request.sourceChannels == spec.channels && request.channels > 0 &&
                    request.channels <= request.sourceChannels;
  return pa_sample_spec_valid(&spec) && fits && request.deliver;
}

}  // namespace

std::uint32_t FragmentFrames(std::uint32_t latencyFrames, double rate) {
  const double shortest = std::ceil(std::clamp(rate, 0.0, 1e7) / 100.0);
  return std::max(latencyFrames, static_cast<std::uint32_t>(shortest));
}

struct SoundServer::Impl {
  std::string clientName;
  pa_threaded_mainloop* loop = nullptr;
  pa_mainloop_api* api = nullptr;
  // Loop thread, or any thread under the loop's lock.
  pa_context* context = nullptr;
  pa_time_event* reconnect = nullptr;

  mutable std::mutex mutex;
  mutable std::condition_variable answered;
  ServerListing listing;                  // guarded by mutex
  std::atomic<std::uint64_t> changes{0};  // listing.changes, readable without the mutex
  bool firstAnswer = false;               // guarded by mutex

  // A new look at the server in progress (loop thread): the three answers it waits for, and
  // whether a change arrived meanwhile, which asks for another look once this one is done.
  int pending = 0;
  bool lookAgain = false;
  bool lookFailed = false;
  std::vector<ServerDevice> newSources, newSinks;
  std::string defaultSource, defaultSink;

  // The record stream (loop thread, or under the loop's lock).
  pa_stream* stream = nullptr;
  RecordRequest request;
  std::uint32_t sourceIndex = PA_INVALID_INDEX;
  RecordFeed feed;
  // Counts the streams opened, so that an answer about an earlier one is not taken for this.
  std::uint64_t serial = 0;
  std::uint64_t lookupSerial = 0;
  bool lookupFound = false;
  std::string lookupText;
  std::uint64_t pingSerial = 0;
  std::atomic<int> state{static_cast<int>(RecordState::kClosed)};

  RecordState Record() const { return static_cast<RecordState>(state.load()); }
  // Asked for, answered or running: not yet ended or closed.
  bool Live() const {
    const RecordState now = Record();
    return now == RecordState::kAsked || now == RecordState::kOpening ||
           now == RecordState::kRunning;
  }

  void Connect();
  void DropContext();
  void ConnectionFailed(const char* why);
  void LookAtServer();
  void Answered();
  void SourceGoneCheck();
  void End(RecordEnd why, const char* text);
  void EndByLookup(const char* text);
  void CloseLocked();
  // Under the loop's lock: opens the record stream `asked` describes; false with the problem
  // when it cannot.
  bool OpenStreamLocked(const RecordRequest& asked, const pa_sample_spec& spec,
                        const pa_channel_map& map, std::string& problem);
  void PingLocked();
  // Wakes AwaitRecord and AwaitFirstAnswer; the mutex orders the wake after their look.
  void Notify();

  static void OnContextState(pa_context* c, void* user);
  static void OnEvent(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index,
                      void* user);
  // One answer of a look at the sources (or sinks): a device more for `kList`, or the end.
  template <class Info, std::vector<ServerDevice> Impl::*kList>
  static void OnDevice(pa_context* c, const Info* info, int eol, void* user);
  static void OnReconnect(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                          void* user);
  static void OnStreamState(pa_stream* s, void* user);
  static void OnStreamMoved(pa_stream* s, void* user);
  static void OnRead(pa_stream* s, std::size_t bytes, void* user);
};

void SoundServer::Impl::DropContext() {
  if (!context) return;
  pa_context_set_state_callback(context, nullptr, nullptr);
  pa_context_set_subscribe_callback(context, nullptr, nullptr);
  pa_context_disconnect(context);
  pa_context_unref(context);
  context = nullptr;
  pending = 0;
  lookAgain = false;
}

void SoundServer::Impl::Connect() {
  DropContext();
  context = pa_context_new(api, clientName.c_str());
  if (!context) return ConnectionFailed("out of memory");
  pa_context_set_state_callback(context, &OnContextState, this);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    ConnectionFailed(pa_strerror(pa_context_errno(context)));
}

void SoundServer::Impl::ConnectionFailed(const char* why) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    listing.ready = false;
    listing.problem = why;
    listing.sources.clear();
    listing.sinks.clear();
    changes.store(++listing.changes);
    firstAnswer = true;
  }
  answered.notify_all();
  // A stream ends with its connection, also when the server's word about it never came.
  End(RecordEnd::kConnectionLost, why);
  if (!reconnect) {
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), kReconnectUsec);
    reconnect = api->time_new(api, &when, &OnReconnect, this);
  }
}

void SoundServer::Impl::OnReconnect(pa_mainloop_api* api, pa_time_event* event,
                                    const struct timeval*, void* user) {
  auto* self = static_cast<Impl*>(user);
  api->time_free(event);
  self->reconnect = nullptr;
  self->Connect();
}

void SoundServer::Impl::OnContextState(pa_context* c, void* user) {
  auto* self = static_cast<Impl*>(user);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
      pa_context_set_subscribe_callback(c, &OnEvent, self);
      const auto mask = static_cast<pa_subscription_mask_t>(
          PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
      if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr))
        pa_operation_unref(op);
      self->LookAtServer();
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      self->ConnectionFailed(pa_strerror(pa_context_errno(c)));
      break;
    default:
      break;
  }
}

void SoundServer::Impl::OnEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t,
                                void* user) {
  static_cast<Impl*>(user)->LookAtServer();
}

void SoundServer::Impl::LookAtServer() {
  // Changes come in bursts (a sink and its monitor, a state change of each): one look at a
  // time, and one more after it for whatever arrived meanwhile.
  if (pending > 0) {
    lookAgain = true;
    return;
  }
  newSources.clear();
  newSinks.clear();
  defaultSource.clear();
  defaultSink.clear();
  lookFailed = false;
  pending = 3;
  auto issued = [this](pa_operation* op) {
    if (op) {
      pa_operation_unref(op);
    } else {
      lookFailed = true;
      --pending;
    }
  };
  issued(
      pa_context_get_source_info_list(context, &OnDevice<pa_source_info, &Impl::newSources>, this));
  issued(pa_context_get_sink_info_list(context, &OnDevice<pa_sink_info, &Impl::newSinks>, this));
  issued(pa_context_get_server_info(
      context,
      [](pa_context*, const pa_server_info* info, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (info && info->default_source_name) self->defaultSource = info->default_source_name;
        if (info && info->default_sink_name) self->defaultSink = info->default_sink_name;
        if (!info) self->lookFailed = true;
        self->Answered();
      },
      this));
  if (pending == 0) Answered();
}

template <class Info, std::vector<ServerDevice> SoundServer::Impl::*kList>
void SoundServer::Impl::OnDevice(pa_context*, const Info* info, int eol, void* user) {
  auto* self = static_cast<Impl*>(user);
  if (eol < 0) self->lookFailed = true;
  if (eol != 0) return self->Answered();
  (self->*kList)
      .push_back(DeviceOf(info->index, info->name, info->description, info->sample_spec,
                          info->channel_map));
}

void SoundServer::Impl::Answered() {
  if (--pending > 0) return;
  pending = 0;
  if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) return;
  if (!lookFailed) {
    for (ServerDevice& d : newSources) d.isDefault = d.name == defaultSource;
    for (ServerDevice& d : newSinks) d.isDefault = d.name == defaultSink;
    {
      std::lock_guard<std::mutex> lock(mutex);
      listing.ready = true;
      listing.problem.clear();
      listing.sources = std::move(newSources);
      listing.sinks = std::move(newSinks);
      changes.store(++listing.changes);
      firstAnswer = true;
    }
    answered.notify_all();
    SourceGoneCheck();
  }
  if (lookAgain) {
    lookAgain = false;
    LookAtServer();
  }
}

void SoundServer::Impl::Notify() {
  { std::lock_guard<std::mutex> lock(mutex); }
  answered.notify_all();
}

void SoundServer::Impl::SourceGoneCheck() {
  // However the server treats a stream whose source went away (it ends it, or leaves it
  // unconnected), the listing tells: the stream ends with its source.
  if (!stream || !Live()) return;
  bool listed = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const ServerDevice& d : listing.sources) listed = listed || d.name == request.source;
  }
  if (!listed) End(RecordEnd::kSourceGone, "");
}

void SoundServer::Impl::End(RecordEnd why, const char* text) {
  if (!Live()) return;
  // Why, before the state says it ended: whoever sees the end finds the reason waiting.
  if (request.ended) request.ended(request.user, why, text);
  state.store(static_cast<int>(RecordState::kEnded));
  if (stream && PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
  Notify();
}

void SoundServer::Impl::EndByLookup(const char* text) {
  // The server ended the stream (or moved it, which it may not): whether the source is still
  // there tells which of the two reasons it was.
  if (!Live()) return;
  if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
    return End(RecordEnd::kConnectionLost,
               context ? pa_strerror(pa_context_errno(context)) : "Connection terminated");
  lookupSerial = serial;
  lookupFound = false;
  lookupText = text;
  pa_operation* op = pa_context_get_source_info_by_name(
      context, request.source.c_str(),
      [](pa_context*, const pa_source_info* info, int eol, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->lookupSerial != self->serial) return;
        if (eol == 0 && info) {
          self->lookupFound = true;
          return;
        }
        self->lookupSerial = 0;
        if (self->lookupFound)
          self->End(RecordEnd::kFailed, self->lookupText.c_str());
        else
          self->End(RecordEnd::kSourceGone, "");
      },
      this);
  if (op)
    pa_operation_unref(op);
  else
    End(RecordEnd::kFailed, text);
}

void SoundServer::Impl::OnStreamState(pa_stream* s, void* user) {
  auto* self = static_cast<Impl*>(user);
  if (s != self->stream) return;
  switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY: {
      self->sourceIndex = pa_stream_get_device_index(s);
      if (self->Live()) self->state.store(static_cast<int>(RecordState::kRunning));
      self->Notify();
      break;
    }
    case PA_STREAM_FAILED: {
      pa_context* c = pa_stream_get_context(s);
      if (pa_context_get_state(c) != PA_CONTEXT_READY) {
        self->End(RecordEnd::kConnectionLost, pa_strerror(pa_context_errno(c)));
      } else {
        const int error = pa_context_errno(c);
        if (error == PA_ERR_KILLED || error == PA_ERR_NOENTITY)
          self->EndByLookup(pa_strerror(error));
        else
          self->End(RecordEnd::kFailed, pa_strerror(error));
      }
      break;
    }
    default:
      break;
  }
}

void SoundServer::Impl::OnStreamMoved(pa_stream* s, void* user) {
  auto* self = static_cast<Impl*>(user);
  if (s != self->stream) return;
  // Whatever comes now is another source's: nothing more is handed on.
  self->sourceIndex = PA_INVALID_INDEX;
  self->EndByLookup("the sound server moved the stream to another input");
}

void SoundServer::Impl::OnRead(pa_stream* s, std::size_t, void* user) {
  auto* self = static_cast<Impl*>(user);
  const void* data = nullptr;
  std::size_t bytes = 0;
  while (pa_stream_readable_size(s) > 0) {
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
    // Anything that arrives once the stream no longer records its own source is passed over.
    // A hole (no data) is a break in the source's signal of a known length (see record_feed.h).
    const bool own = self->Record() == RecordState::kRunning &&
                     pa_stream_get_device_index(s) == self->sourceIndex;
    if (own) {
      const std::size_t frameBytes =
          sizeof(float) * static_cast<std::size_t>(self->request.sourceChannels);
      FeedFragment(self->feed, static_cast<const float*>(data), bytes / frameBytes);
    }
    pa_stream_drop(s);
  }
}

void SoundServer::Impl::CloseLocked() {
  if (stream) {
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_moved_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
  }
  ++serial;
  sourceIndex = PA_INVALID_INDEX;
  state.store(static_cast<int>(RecordState::kClosed));
}

SoundServer::SoundServer(const char* clientName) : impl(std::make_unique<Impl>()) {
  impl->clientName = clientName;
  impl->loop = pa_threaded_mainloop_new();
  if (!impl->loop) {
    impl->listing.problem = "out of memory";
    impl->firstAnswer = true;
    return;
  }
  pa_threaded_mainloop_set_name(impl->loop, "sound server");
  impl->api = pa_threaded_mainloop_get_api(impl->loop);
  pa_threaded_mainloop_lock(impl->loop);
  impl->Connect();
  pa_threaded_mainloop_unlock(impl->loop);
  if (pa_threaded_mainloop_start(impl->loop) < 0) {
    pa_threaded_mainloop_lock(impl->loop);
    impl->DropContext();
    if (impl->reconnect) impl->api->time_free(impl->reconnect);
    impl->reconnect = nullptr;
    pa_threaded_mainloop_unlock(impl->loop);
    pa_threaded_mainloop_free(impl->loop);
    impl->loop = nullptr;
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->listing.problem = "no thread for the sound server";
    impl->firstAnswer = true;
  }
}

SoundServer::~SoundServer() {
  if (!impl->loop) return;
  pa_threaded_mainloop_lock(impl->loop);
  impl->CloseLocked();
  impl->DropContext();
  if (impl->reconnect) impl->api->time_free(impl->reconnect);
  impl->reconnect = nullptr;
  pa_threaded_mainloop_unlock(impl->loop);
  pa_threaded_mainloop_stop(impl->loop);
  pa_threaded_mainloop_free(impl->loop);
}

ServerListing SoundServer::Listing() const {
  std::lock_guard<std::mutex> lock(impl->mutex);
  ServerListing copy = impl->listing;
  if (!copy.ready && copy.problem.empty()) copy.problem = "no answer yet";
  return copy;
}

std::uint64_t SoundServer::Changes() const { return impl->changes.load(); }

bool SoundServer::AwaitFirstAnswer(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl->mutex);
  return impl->answered.wait_for(lock, limit, [this] { return impl->firstAnswer; });
}

bool SoundServer::Impl::OpenStreamLocked(const RecordRequest& asked, const pa_sample_spec& spec,
                                         const pa_channel_map& map, std::string& problem) {
  request = asked;
  PrepareFeed(feed, asked.sourceChannels, asked.channels, asked.deliver, asked.user);
  stream = pa_stream_new(context, clientName.c_str(), &spec, &map);
  if (!stream) {
    problem = pa_strerror(pa_context_errno(context));
    return false;
  }
  pa_stream_set_state_callback(stream, &Impl::OnStreamState, this);
  pa_stream_set_read_callback(stream, &Impl::OnRead, this);
  pa_stream_set_moved_callback(stream, &Impl::OnStreamMoved, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = FragmentFrames(asked.latencyFrames, spec.rate) *
                  static_cast<std::uint32_t>(pa_frame_size(&spec));
  // Pinned to the source: the server may neither move the stream nor hand it another source
  // when this one goes away.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
  state.store(static_cast<int>(RecordState::kAsked));
  if (pa_stream_connect_record(stream, asked.source.c_str(), &attr, flags) < 0) {
    problem = pa_strerror(pa_context_errno(context));
    CloseLocked();
    return false;
  }
  PingLocked();
  return true;
}

// PipeWire's service confirms a stream only once its session manager has linked it, tens of ms
// later; a question it answers at once tells that it is there and working on it.
void SoundServer::Impl::PingLocked() {
  pingSerial = serial;
  if (pa_operation* op = pa_context_get_server_info(
          context,
          [](pa_context*, const pa_server_info*, void* user) {
            auto* self = static_cast<Impl*>(user);
            int asked = static_cast<int>(RecordState::kAsked);
            if (self->pingSerial == self->serial &&
                self->state.compare_exchange_strong(asked, static_cast<int>(RecordState::kOpening)))
              self->Notify();
          },
          this))
    pa_operation_unref(op);
}

bool SoundServer::OpenRecord(const RecordRequest& request, std::string& problem) {
  Impl& d = *impl;
  if (!d.loop) {
    problem = "no thread for the sound server";
    return false;
  }
  pa_sample_spec spec;
  pa_channel_map map;
  if (!RecordFormatOf(request, spec, map)) {
    problem = "the input's format cannot be recorded";
    return false;
  }

  pa_threaded_mainloop_lock(d.loop);
  d.CloseLocked();
  if (!d.context || pa_context_get_state(d.context) != PA_CONTEXT_READY) {
    problem = "sound server: " + Listing().problem;
    pa_threaded_mainloop_unlock(d.loop);
    return false;
  }
  const bool opened = d.OpenStreamLocked(request, spec, map, problem);
  pa_threaded_mainloop_unlock(d.loop);
  return opened;
}

bool SoundServer::ConnectNow(std::chrono::milliseconds limit) {
  Impl& d = *impl;
  if (!d.loop) return false;
  std::uint64_t seen = 0;
  pa_threaded_mainloop_lock(d.loop);
  const pa_context_state_t state = d.context ? pa_context_get_state(d.context) : PA_CONTEXT_FAILED;
  const bool idle = state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
  if (idle) {
    if (d.reconnect) d.api->time_free(d.reconnect);
    d.reconnect = nullptr;
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      seen = d.listing.changes;
    }
    d.Connect();
  }
  pa_threaded_mainloop_unlock(d.loop);
  std::unique_lock<std::mutex> lock(d.mutex);
  if (idle) d.answered.wait_for(lock, limit, [&] { return d.listing.changes != seen; });
  return d.listing.ready;
}

RecordState SoundServer::AwaitRecord(std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(impl->mutex);
  impl->answered.wait_for(lock, limit, [this] { return impl->Record() != RecordState::kAsked; });
  return impl->Record();
}

RecordState SoundServer::Record() const { return impl->Record(); }

void SoundServer::CloseRecord() {
  if (!impl->loop) return;
  pa_threaded_mainloop_lock(impl->loop);
  impl->CloseLocked();
  pa_threaded_mainloop_unlock(impl->loop);
}

}  // namespace audiodev
