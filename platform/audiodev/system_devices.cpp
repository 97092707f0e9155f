// The machine's devices through ALSA (hardware capture devices and their card controls) and
// libpulse (the sound server's sources). Device ids encode where a device lives, so no state is
// kept between calls: hot-plugged devices simply show up or vanish in the next list. The
// exceptions live on one thread each: a DeviceListScope holds one list of the server's sources
// for a single lookup or poll, and a DeviceWatch keeps a connection whose list the server's change
// events keep current.

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

#include "platform/audiodev/device_system.h"

namespace audiodev {
namespace {

constexpr DeviceId kAlsaDefault = 1;
constexpr DeviceId kAlsaBase = 0x10000;      // + card * 256 + device
constexpr DeviceId kPulseBase = 0x20000000;  // + source index

constexpr std::array<unsigned, 6> kStandardRates = {44100, 48000, 88200, 96000, 176400, 192000};

bool IsAlsaHw(DeviceId id) { return id >= kAlsaBase && id < kAlsaBase + 0x8000; }
int AlsaCard(DeviceId id) { return static_cast<int>((id - kAlsaBase) >> 8); }
int AlsaDevice(DeviceId id) { return static_cast<int>((id - kAlsaBase) & 0xFF); }
bool IsPulse(DeviceId id) { return id >= kPulseBase; }

// ---- ALSA ----

std::string CardName(int card) {
  char* name = nullptr;
  if (snd_card_get_name(card, &name) < 0 || !name) return {};
  std::string out = name;
  std::free(name);
  return out;
}

bool HasCapture(snd_ctl_t* ctl, int device) {
  snd_pcm_info_t* info;
  snd_pcm_info_alloca(&info);
  snd_pcm_info_set_device(info, static_cast<unsigned>(device));
  snd_pcm_info_set_subdevice(info, 0);
  snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
  return snd_ctl_pcm_info(ctl, info) >= 0;
}

std::vector<DeviceId> AlsaDevices() {
  std::vector<DeviceId> ids;
  int card = -1;
  while (snd_card_next(&card) >= 0 && card >= 0 && card < 128) {
    char hw[32];
    std::snprintf(hw, sizeof hw, "hw:%d", card);
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, hw, 0) < 0) continue;
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl, &device) >= 0 && device >= 0 && device < 256) {
      if (HasCapture(ctl, device))
        ids.push_back(kAlsaBase + static_cast<DeviceId>(card) * 256 +
                      static_cast<DeviceId>(device));
    }
    snd_ctl_close(ctl);
  }
  return ids;
}

// The rate the kernel reports for the running capture substream, when one is open.
std::optional<double> AlsaOpenRate(int card, int device) {
  char path[96];
  std::snprintf(path, sizeof path, "/proc/asound/card%d/pcm%dc/sub0/hw_params", card, device);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("rate:", 0) == 0) {
      const double rate = std::strtod(line.c_str() + 5, nullptr);
      if (rate > 0) return rate;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<RateRange>> AlsaRates(int card, int device) {
  char hw[32];
  std::snprintf(hw, sizeof hw, "hw:%d,%d", card, device);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, hw, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) {
    // Busy (our own stream has it): the open rate is the one it offers now.
    if (auto rate = AlsaOpenRate(card, device)) return std::vector<RateRange>{{*rate, *rate}};
    return std::nullopt;
  }
  std::vector<RateRange> ranges;
  snd_pcm_hw_params_t* params;
  snd_pcm_hw_params_alloca(&params);
  if (snd_pcm_hw_params_any(pcm, params) >= 0) {
    for (unsigned rate : kStandardRates)
      if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0)
        ranges.push_back({static_cast<double>(rate), static_cast<double>(rate)});
  }
  snd_pcm_close(pcm);
  return ranges;
}

// A card control that selects the sample clock, e.g. "Clock Source" or "Sample Clock Selector".
bool FindClockControl(int card, snd_ctl_t** ctlOut, snd_ctl_elem_id_t* idOut) {
  char hw[32];
  std::snprintf(hw, sizeof hw, "hw:%d", card);
  snd_ctl_t* ctl = nullptr;
  if (snd_ctl_open(&ctl, hw, 0) < 0) return false;
  snd_ctl_elem_list_t* list;
  snd_ctl_elem_list_alloca(&list);
  bool found = false;
  if (snd_ctl_elem_list(ctl, list) >= 0) {
    const unsigned count = snd_ctl_elem_list_get_count(list);
    if (count > 0 && snd_ctl_elem_list_alloc_space(list, count) >= 0 &&
        snd_ctl_elem_list(ctl, list) >= 0) {
      for (unsigned i = 0; i < count && !found; ++i) {
        const std::string_view name = snd_ctl_elem_list_get_name(list, i);
        const bool clocky = name.find("Clock") != std::string_view::npos &&
                            (name.find("Source") != std::string_view::npos ||
                             name.find("Select") != std::string_view::npos);
        if (!clocky) continue;
        snd_ctl_elem_list_get_id(list, i, idOut);
        snd_ctl_elem_info_t* info;
        snd_ctl_elem_info_alloca(&info);
        snd_ctl_elem_info_set_id(info, idOut);
        if (snd_ctl_elem_info(ctl, info) >= 0 &&
            snd_ctl_elem_info_get_type(info) == SND_CTL_ELEM_TYPE_ENUMERATED)
          found = true;
      }
      snd_ctl_elem_list_free_space(list);
    }
  }
  if (!found) {
    snd_ctl_close(ctl);
    return false;
  }
  *ctlOut = ctl;
  return true;
}

struct AlsaClock {
  std::vector<std::string> names;
  unsigned current = 0;
};

std::optional<AlsaClock> AlsaClocks(int card) {
  snd_ctl_t* ctl = nullptr;
  snd_ctl_elem_id_t* id;
  snd_ctl_elem_id_alloca(&id);
  if (!FindClockControl(card, &ctl, id)) return std::nullopt;
  AlsaClock clock;
  snd_ctl_elem_info_t* info;
  snd_ctl_elem_info_alloca(&info);
  snd_ctl_elem_info_set_id(info, id);
  if (snd_ctl_elem_info(ctl, info) >= 0) {
    const unsigned items = snd_ctl_elem_info_get_items(info);
    for (unsigned i = 0; i < items; ++i) {
      snd_ctl_elem_info_set_item(info, i);
      if (snd_ctl_elem_info(ctl, info) < 0) break;
      clock.names.emplace_back(snd_ctl_elem_info_get_item_name(info));
    }
  }
  snd_ctl_elem_value_t* value;
  snd_ctl_elem_value_alloca(&value);
  snd_ctl_elem_value_set_id(value, id);
  if (snd_ctl_elem_read(ctl, value) >= 0)
    clock.current = snd_ctl_elem_value_get_enumerated(value, 0);
  snd_ctl_close(ctl);
  return clock;
}

bool AlsaSetClock(int card, unsigned item) {
  snd_ctl_t* ctl = nullptr;
  snd_ctl_elem_id_t* id;
  snd_ctl_elem_id_alloca(&id);
  if (!FindClockControl(card, &ctl, id)) return false;
  snd_ctl_elem_value_t* value;
  snd_ctl_elem_value_alloca(&value);
  snd_ctl_elem_value_set_id(value, id);
  snd_ctl_elem_value_set_enumerated(value, 0, item);
  const bool ok = snd_ctl_elem_write(ctl, value) >= 0;
  snd_ctl_close(ctl);
  return ok;
}

std::optional<std::string> AlsaChannelName(int card, int device, int channel) {
  snd_pcm_chmap_query_t** maps =
      snd_pcm_query_chmaps_from_hw(card, device, -1, SND_PCM_STREAM_CAPTURE);
  if (!maps) return std::nullopt;
  std::optional<std::string> name;
  for (int i = 0; maps[i] && !name; ++i) {
    const snd_pcm_chmap_t& map = maps[i]->map;
    if (static_cast<int>(map.channels) >= channel) {
      const char* text = snd_pcm_chmap_long_name(
          static_cast<snd_pcm_chmap_position>(map.pos[channel - 1] & SND_CHMAP_POSITION_MASK));
      if (text) name = text;
    }
  }
  snd_pcm_free_chmaps(maps);
  return name;
}

// ---- PulseAudio ----

struct PulseSource {
  std::uint32_t index = 0;
  std::string name;         // the server's own name, used to find the default source
  std::string description;  // what programs list
  double rate = 0;
  std::vector<std::string> channels;
};

struct PulseList {
  std::vector<PulseSource> sources;
  std::string defaultSource;  // the server's name of its default source
};

struct PulseState {
  PulseList list;
  int pending = 0;
  bool failed = false;
};

thread_local std::uint64_t connectionsMade = 0;

// One answer of the source list: a source more, or the end.
void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* st = static_cast<PulseState*>(user);
  if (eol < 0) st->failed = true;
  if (eol != 0) {
    --st->pending;
    return;
  }
  PulseSource src;
  src.index = info->index;
  src.description = info->description ? info->description : (info->name ? info->name : "");
  src.rate = info->sample_spec.rate;
  for (unsigned c = 0; c < info->channel_map.channels; ++c)
    src.channels.emplace_back(pa_channel_position_to_pretty_string(info->channel_map.map[c]));
  if (info->name) src.name = info->name;
  st->list.sources.push_back(std::move(src));
}

void OnServerInfo(pa_context*, const pa_server_info* info, void* user) {
  auto* st = static_cast<PulseState*>(user);
  if (info && info->default_source_name) st->list.defaultSource = info->default_source_name;
  --st->pending;
}

// Asks for the sources and the server's default source; false when a question cannot be asked.
bool AskForSources(pa_context* ctx, PulseState& state) {
  bool ok = true;
  state.pending = 2;
  pa_operation* op = pa_context_get_source_info_list(ctx, &OnSourceInfo, &state);
  if (op)
    pa_operation_unref(op);
  else
    ok = false;
  op = pa_context_get_server_info(ctx, &OnServerInfo, &state);
  if (op)
    pa_operation_unref(op);
  else
    ok = false;
  return ok;
}

// Runs the connection until both answers are in; false when it fails or the deadline passes.
bool AwaitSources(pa_mainloop* loop, pa_context* ctx, PulseState& state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  bool asked = false;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    const pa_context_state_t s = pa_context_get_state(ctx);
    if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) return false;
    bool ok = true;
    if (s == PA_CONTEXT_READY && !asked) {
      asked = true;
      ok = AskForSources(ctx, state);
    }
    if (asked && state.pending <= 0) return ok;
    // Wait at most 20 ms a round so the deadline is honoured.
    if (pa_mainloop_prepare(loop, 20000) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0)
      return false;
    if (!ok) return false;
  }
}

// One short-lived connection: a device list that is always current, and no thread of our own
// inside libpulse. Bounded: a server that does not answer within 1.5 s counts as none.
std::optional<PulseList> FetchPulseSources() {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return std::nullopt;
  pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "quelmora-devices");
  if (!ctx) {
    pa_mainloop_free(loop);
    return std::nullopt;
  }
  ++connectionsMade;
  PulseState state;
  const bool ok = pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                  AwaitSources(loop, ctx, state);
  pa_context_disconnect(ctx);
  pa_context_unref(ctx);
  pa_mainloop_free(loop);
  if (!ok || state.failed) return std::nullopt;
  return std::move(state.list);
}

// The connection a DeviceWatch keeps open on its thread, and the sources it last read.
struct KeptConnection {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  bool changed = false;  // the server told of a change since the list was read
  std::optional<PulseList> list;
};

thread_local int watchDepth = 0;
thread_local KeptConnection kept;

void Forget(KeptConnection& k) {
  if (k.context) {
    pa_context_set_subscribe_callback(k.context, nullptr, nullptr);
    pa_context_disconnect(k.context);
    pa_context_unref(k.context);
  }
  if (k.loop) pa_mainloop_free(k.loop);
  k.loop = nullptr;
  k.context = nullptr;
  k.changed = false;
  k.list.reset();
}

void OnSourcesChanged(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* user) {
  static_cast<KeptConnection*>(user)->changed = true;
}

// Runs the connection until it is ready; false when it fails or the deadline passes.
bool AwaitReady(pa_mainloop* loop, pa_context* ctx) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (;;) {
    const pa_context_state_t s = pa_context_get_state(ctx);
    if (s == PA_CONTEXT_READY) return true;
    if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) return false;
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (pa_mainloop_prepare(loop, 20000) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0)
      return false;
  }
}

bool Connect(KeptConnection& k) {
  k.loop = pa_mainloop_new();
  if (!k.loop) return false;
  k.context = pa_context_new(pa_mainloop_get_api(k.loop), "quelmora-devices");
  if (!k.context) return false;
  ++connectionsMade;
  pa_context_set_subscribe_callback(k.context, &OnSourcesChanged, &k);
  if (pa_context_connect(k.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      !AwaitReady(k.loop, k.context))
    return false;
  // Asked before the first list: no change can fall between the list and the first event.
  const auto mask =
      static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
  pa_operation* op = pa_context_subscribe(k.context, mask, nullptr, nullptr);
  if (!op) return false;
  pa_operation_unref(op);
  return true;
}

// The sources through the kept connection: what the server has sent since the last look is
// taken in without waiting (its change events, or the end of the connection), and the list is
// read again only when something changed.
std::optional<PulseList> WatchedSources() {
  KeptConnection& k = kept;
  if (k.context) {
    // Bounded: a server that never stops talking cannot hold the look here.
    for (int round = 0; round < 64; ++round)
      if (pa_mainloop_iterate(k.loop, 0, nullptr) <= 0) break;
    if (pa_context_get_state(k.context) != PA_CONTEXT_READY) Forget(k);
  }
  if (!k.context && !Connect(k)) {
    Forget(k);
    return std::nullopt;
  }
  if (!k.list || k.changed) {
    // A change told while the list is read asks for the next look to read it again.
    k.changed = false;
    PulseState state;
    if (!AwaitSources(k.loop, k.context, state) || state.failed) {
      Forget(k);
      return std::nullopt;
    }
    k.list = std::move(state.list);
  }
  return k.list;
}

// The list of the outermost DeviceListScope open on this thread, fetched on first use.
thread_local int scopeDepth = 0;
thread_local std::optional<std::optional<PulseList>> scopeList;

std::optional<PulseList> LookAtSources() {
  return watchDepth > 0 ? WatchedSources() : FetchPulseSources();
}

std::optional<PulseList> PulseSources() {
  if (scopeDepth == 0) return LookAtSources();
  if (!scopeList) scopeList = LookAtSources();
  return *scopeList;
}

// ALSA finds its cards by trying every card number in turn (dozens of opens of files that do
// not exist): a scope does so once.
thread_local std::optional<std::vector<DeviceId>> scopeAlsa;

std::vector<DeviceId> AlsaCaptureDevices() {
  if (scopeDepth == 0) return AlsaDevices();
  if (!scopeAlsa) scopeAlsa = AlsaDevices();
  return *scopeAlsa;
}

std::optional<PulseSource> PulseSourceById(DeviceId id) {
  auto list = PulseSources();
  if (!list) return std::nullopt;
  for (PulseSource& s : list->sources)
    if (kPulseBase + s.index == id) return std::move(s);
  return std::nullopt;
}

std::optional<PulseSource> PulseDefaultSource() {
  auto list = PulseSources();
  if (!list) return std::nullopt;
  for (PulseSource& s : list->sources)
    if (s.name == list->defaultSource) return std::move(s);
  return std::nullopt;
}

// The source a device id stands for: a server source, or the server's default for ALSA's
// "default" device (which a desktop routes through the sound server).
std::optional<PulseSource> SourceFor(DeviceId id) {
  if (id == kAlsaDefault) return PulseDefaultSource();
  if (IsPulse(id)) return PulseSourceById(id);
  return std::nullopt;
}

class SystemDeviceSystem : public DeviceSystem {
 public:
  std::optional<std::vector<DeviceId>> Devices() override {
    std::vector<DeviceId> ids = {kAlsaDefault};
    for (DeviceId id : AlsaCaptureDevices()) ids.push_back(id);
    if (auto list = PulseSources())
      for (const PulseSource& s : list->sources) ids.push_back(kPulseBase + s.index);
    return ids;
  }
  std::optional<std::string> Name(DeviceId id) override {
    if (id == kAlsaDefault) return std::string("default");
    if (IsAlsaHw(id)) {
      const std::string card = CardName(AlsaCard(id));
      if (card.empty()) return std::nullopt;
      // The name a program lists once the audio layer's "hw:" prefix is taken off.
      return card + "," + std::to_string(AlsaDevice(id));
    }
    if (auto s = SourceFor(id)) return s->description;
    return std::nullopt;
  }
  std::optional<double> NominalRate(DeviceId id) override {
    if (IsAlsaHw(id)) return AlsaOpenRate(AlsaCard(id), AlsaDevice(id));
    if (auto s = SourceFor(id)) return s->rate;
    return std::nullopt;
  }
  std::optional<std::vector<RateRange>> AvailableRates(DeviceId id) override {
    if (IsAlsaHw(id)) return AlsaRates(AlsaCard(id), AlsaDevice(id));
    // The sound server converts rates itself; the source's own rate is the one it runs at.
    if (auto s = SourceFor(id)) return std::vector<RateRange>{{s->rate, s->rate}};
    return std::nullopt;
  }
  // ALSA hardware takes its rate from the program that opens it, and the sound server picks
  // its own: neither lets another program set a device's rate.
  bool SetNominalRate(DeviceId, double) override { return false; }
  bool HasClockSources(DeviceId id, Scope scope) override {
    return scope == Scope::Global && IsAlsaHw(id) && AlsaClocks(AlsaCard(id)).has_value();
  }
  std::optional<std::vector<std::uint32_t>> ClockSourceIds(DeviceId id, Scope scope) override {
    if (scope != Scope::Global || !IsAlsaHw(id)) return std::nullopt;
    auto clock = AlsaClocks(AlsaCard(id));
    if (!clock) return std::nullopt;
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < clock->names.size(); ++i)
      ids.push_back(static_cast<std::uint32_t>(i));
    return ids;
  }
  std::optional<std::string> ClockSourceName(DeviceId id, Scope scope,
                                             std::uint32_t item) override {
    if (scope != Scope::Global || !IsAlsaHw(id)) return std::nullopt;
    auto clock = AlsaClocks(AlsaCard(id));
    if (!clock || item >= clock->names.size()) return std::nullopt;
    return clock->names[item];
  }
  std::optional<std::uint32_t> CurrentClockSource(DeviceId id, Scope scope) override {
    if (scope != Scope::Global || !IsAlsaHw(id)) return std::nullopt;
    auto clock = AlsaClocks(AlsaCard(id));
    if (!clock) return std::nullopt;
    return clock->current;
  }
  bool SetClockSource(DeviceId id, Scope scope, std::uint32_t item) override {
    return scope == Scope::Global && IsAlsaHw(id) && AlsaSetClock(AlsaCard(id), item);
  }
  std::optional<std::string> InputChannelName(DeviceId id, int channel) override {
    if (channel < 1) return std::nullopt;
    if (IsAlsaHw(id)) return AlsaChannelName(AlsaCard(id), AlsaDevice(id), channel);
    if (auto s = SourceFor(id)) {
      if (channel <= static_cast<int>(s->channels.size()))
        return s->channels[static_cast<std::size_t>(channel - 1)];
    }
    return std::nullopt;
  }
};

DeviceSystem* replacement = nullptr;

}  // namespace

DeviceSystem& SystemDevices() {
  static SystemDeviceSystem system;
  return system;
}

void UseDeviceSystem(DeviceSystem* system) { replacement = system; }

DeviceSystem& CurrentDevices() { return replacement ? *replacement : SystemDevices(); }

DeviceListScope::DeviceListScope() { ++scopeDepth; }

DeviceListScope::~DeviceListScope() {
  if (--scopeDepth == 0) {
    scopeList.reset();
    scopeAlsa.reset();
  }
}

DeviceWatch::DeviceWatch() { ++watchDepth; }

DeviceWatch::~DeviceWatch() {
  if (--watchDepth == 0) Forget(kept);
}

std::uint64_t SoundServerConnections() { return connectionsMade; }

}  // namespace audiodev
