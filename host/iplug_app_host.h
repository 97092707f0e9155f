#pragma once
// The stand-alone host: the one object per process that owns the plug-in, the audio device
// object, the MIDI input and output objects and the host settings with their file settings.ini.
// Everything here runs on the main thread unless its comment says otherwise; the audio callback
// and the MIDI callback reach the host through the pointer given to the device layers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app_state.h"
#include "host/audio_blocks.h"
#include "host/input_watch.h"
#include "host/stream_watch.h"
#include "platform/iplug/iplug_structs.h"
#include "platform/iplug/itimer.h"

class RtAudio;
class RtMidiIn;
class RtMidiOut;

namespace audiodev {
class SoundServer;
}

namespace iplug {

class IPlugAPP;
struct LibraryStream;

// Driver types of settings.ini.
enum EAudioDriver : std::uint32_t { kDriverPulseAudio = 0, kDriverAlsa = 1, kDriverJack = 2 };

inline constexpr const char* kSettingsFileName = "settings.ini";
// The name the program gives itself before the sound server (its client and record stream).
inline constexpr const char* kAudioClientName = "KN Quelmora Free";

// A device as the host lists it, from the device layer of the driver in use.
struct AudioDevice {
  std::uint32_t id = 0;  // the device layer's id; good for the list it came from
  std::string name;      // as the host lists it
  std::string source;    // the sound server's own name of a source; empty for other devices
  std::uint32_t inputChannels = 0;
  std::uint32_t outputChannels = 0;
  bool isDefaultInput = false;
  bool isDefaultOutput = false;
  std::vector<std::uint32_t> sampleRates;
};
inline constexpr const char* kVirtualMidiPortName = "quelmora-free";

class IPlugAPPHost {
 public:
  using AppState = iplug::AppState;

  // Main thread: a new host (which creates the plug-in) replaces and deletes any earlier one.
  static IPlugAPPHost* Create();
  // The single host; may be absent (callers check).
  static std::unique_ptr<IPlugAPPHost> sInstance;

  ~IPlugAPPHost();
  IPlugAPPHost(const IPlugAPPHost&) = delete;
  IPlugAPPHost& operator=(const IPlugAPPHost&) = delete;

  // Settings file, audio object, device probe, MIDI ports, then the plug-in's reset. False
  // without a data folder (no HOME); then nothing else happens. A data folder that cannot be
  // made is said in a box and on stderr, and the program runs on default settings.
  bool Init();
  // The settings path, the data folder (mode 0700) and the reading and rewriting of settings.ini.
  // False only without a data folder.
  bool InitState();
  // Writes every key of `settings` to settings.ini (atomically; an unwritable folder leaves the
  // old file as it was). Nothing without a settings path, and nothing over a settings.ini that
  // is there but cannot be read (said on stderr and in the health log).
  void UpdateINI();
  // Replaces the audio object by one for the driver type of `settings`: the sound server's
  // connection for PulseAudio (which also serves PipeWire desktops), the audio library for ALSA
  // and JACK. Waits at most 1.5 s for the sound server's first answer.
  bool TryToChangeAudioDriverType();
  // Whether an audio object exists (none in no-I/O mode, or when the driver could not be made).
  bool HasAudio() const;
  // Fills inputDevices, outputDevices and the default devices.
  void ProbeAudioIO();
  // A device name left empty (a new settings file) becomes the name of the driver's default
  // device of that direction, when the probe found one; settings.ini is rewritten then.
  void NameDefaultDevices();

  // The program interface the plug-in core uses.
  std::vector<std::string> GetAudioInputNames() const;
  // Counts the changes to the device list that the sound server announced (0 for the drivers
  // that announce none); cheap enough for every frame.
  std::uint64_t InputListChanges() const;
  std::uint32_t GetAudioInputChannels(const std::string& name) const;
  bool SelectAudioInput(const std::string& name, std::uint32_t first);
  // What TryToChangeAudio does when it finds no input or no output device: ask the user to check
  // the audio settings in a box, or (when the settings of a stream that never opened come back on
  // Cancel) only note the reason.
  enum EUnresolvedDevices { kAskToCheckSettings, kNoteOnly };
  bool TryToChangeAudio(EUnresolvedDevices unresolved = kAskToCheckSettings);
  bool SelectAudioDriver(int type) const {
    return settings.driverType == static_cast<std::uint32_t>(type);
  }
  // Whether the audio object exists and its stream runs.
  bool IsAudioRunning() const;
  // Whether a stream was just asked of the sound server, which has not answered yet: neither
  // running nor lost, for a second at most (then it is not running, waiting for the server).
  bool IsAudioStarting() const;
  // Moves an error the device layer reported since the last call into lastAudioError (unless a
  // lost stream waits to be opened again: its reason stays) and, when it differs from the last
  // one reported, into the health log (stderr gets a copy); true when
  // there was one.
  bool CheckAudioErrors();
  // Takes the device layer's newest words and logs them once, without taking them as the reason
  // shown (main thread).
  std::optional<std::string> TakeAudioError();
  // Main thread, often (never from a draw): notices a stream that died under us, closes it and
  // says why in lastAudioError; while the stream is down for a cause that is not the user's
  // choice, opens the chosen input again, at most every 2 s, without asking anything. The host's
  // own timer calls it every kWatchEveryMs once Init succeeded (on the program's main loop;
  // without the framework's timers, in tests, the caller ticks it).
  void WatchStream();
  // Losses are judged in seconds, so a look eight times a second notices one soon enough, and
  // a window resting on a live input is not woken more often than its own idle calls wake it.
  static constexpr int kWatchEveryMs = 125;
  // Whether the stream is down for a cause not the user's and is being opened again.
  bool IsRecovering() const { return recovering; }

  std::string GetAudioDeviceName(std::uint32_t id) const;
  std::optional<AudioDevice> GetAudioDevice(std::uint32_t id) const;
  std::optional<std::uint32_t> GetAudioDeviceID(const std::string& name) const;
  bool InitAudio(std::uint32_t inputId, std::uint32_t outputId, std::uint32_t sampleRate,
                 std::uint32_t bufferSize);
  // Stops the stream with the fade-out handshake and closes it: the sound server's at once, the
  // audio library's on a thread of its own (see stream_closer.h), so that neither waits here for
  // a server that does not answer.
  void CloseAudio();

  // Device-layer callbacks. AudioCallback: the audio library's, audio thread; `stream` is the
  // LibraryStream it was opened for. ErrorCallback: any thread.
  static int AudioCallback(void* output, void* input, unsigned int frames, double streamTime,
                           unsigned int status, void* stream);
  static void ErrorCallback(int type, const std::string& text);
  // Audio thread: one buffer of the open stream of either device layer, non-interleaved.
  static void FeedBuffer(IPlugAPPHost* host, double* output, double* input, unsigned frames);

  // MIDI ports.
  bool InitMidi();
  void ProbeMidiIO();
  int GetMIDIPortNumber(ERoute route, const std::string& name) const;
  bool SelectMIDIDevice(ERoute route, const std::string& name);
  // The MIDI input's thread.
  static void MIDICallback(double time, std::vector<unsigned char>* message, void* host);

  std::unique_ptr<IPlugAPP> plug;
  // The audio object: one of the two, for the driver type in use. The audio library's lists the
  // devices; each of its streams runs on an instance of its own (stream).
  std::unique_ptr<RtAudio> audio;
  std::unique_ptr<audiodev::SoundServer> server;
  std::unique_ptr<LibraryStream> stream;
  std::unique_ptr<RtMidiIn> midiIn;
  std::unique_ptr<RtMidiOut> midiOut;
  AppState settings;
  AppState dialogSettings;
  AppState activeSettings;
  double streamSampleRate = 44100.0;
  std::uint32_t bufferFrames = 512;
  // The block cutting of the open stream: samplesElapsed, buffersSeen, blockPos, the pointer
  // lists, the opened channel counts and the zero, scratch and staging buffers.
  StreamBlocks blocks;
  std::atomic<bool> exiting{false};
  std::atomic<bool> audioEnding{false};
  std::atomic<bool> audioDone{false};
  bool noIO = false;
  std::optional<std::uint32_t> defaultInputDevice;
  std::optional<std::uint32_t> defaultOutputDevice;
  std::string settingsPath;
  std::string screenshotPath;
  std::vector<std::uint32_t> inputDevices;
  std::vector<std::uint32_t> outputDevices;
  std::vector<std::string> midiInputNames;
  std::vector<std::string> midiOutputNames;
  std::string lastAudioError;
  // Tests: called on the main thread just before the audio library opens a stream, so that a
  // test can change the devices at that very moment.
  std::function<void()> beforeLibraryOpen;

 private:
  IPlugAPPHost();
  // The stop handshake of a stream that is not lost; leaves it running (closed by the caller).
  void StopStream();
  // Gives up a stream that died under us and notes why; it is opened again by WatchStream.
  void LoseStream(StreamLoss loss);
  // InitAudio for the sound server: a record stream of its connection on the listed source.
  bool OpenServerStream(const AudioDevice& input, std::uint32_t bufferSize);
  // InitAudio for the audio library: a stream on an instance of its own. A stream found
  // connected to another device than the one listed under `inputId` is handed over, and the
  // input is found by its name and opened again, kOpenAttempts times in all.
  bool OpenLibraryStream(std::uint32_t inputId, std::uint32_t outputId, std::uint32_t sampleRate,
                         std::uint32_t bufferSize);
  static constexpr int kOpenAttempts = 3;
  enum class LibraryOpen { kRunning, kFailed, kOtherDevice };
  // One attempt of OpenLibraryStream, on the input as the listing read last has it (none: the
  // output alone).
  LibraryOpen OpenLibraryStreamOnce(const std::optional<AudioDevice>& inputInfo,
                                    std::uint32_t outputId, std::uint32_t sampleRate,
                                    std::uint32_t bufferSize);
  // Opens and starts `opened`'s stream of `in` of the input's channels (or, without any, `out`
  // of the output's) under the client name `client`; on failure notes why and hands it to its
  // closer.
  bool OpenAndStart(std::unique_ptr<LibraryStream>& opened, std::uint32_t inputId, ChannelChoice in,
                    std::uint32_t outputId, ChannelChoice out, double rate,
                    const std::string& client);
  // An open that failed: the device layer's own words when it gave any, else `fallback`, become
  // the reason; the stream goes to its closer. False.
  bool FailOpen(std::unique_ptr<LibraryStream> opened, const std::string& fallback);
  // The block cutting and the plug-in set up for a stream of these channels and rate.
  void PrepareStream(int inputs, int outputs, int inputOffset, double rate,
                     std::uint32_t bufferSize);
  // A stream runs from now: the reasons and errors of the last one are forgotten.
  void NoteStreamStarted();
  // No input to open, for `reason`: said as `unresolved` asks, and logged once per reason.
  void NoteUnresolvedInput(const std::string& reason, EUnresolvedDevices unresolved);
  // Whether the device layer runs the stream (a sound server's stream once the server says so).
  bool IsStreamRunningOnDevice() const;
  // Where the device layer does not tell when the input goes (JACK): starts a look at the
  // listing now and then, and takes the last look's answer, which it returns; an input no longer
  // listed ends the stream.
  std::optional<InputLook> WatchInputListing(std::int64_t now);
  // A stream this host started and believes running.
  bool streamStarted = false;
  // Down for a cause that is not the user's choice: WatchStream opens the input again.
  bool recovering = false;
  std::int64_t lastReopenNs = 0;
  // Looks at whether the chosen input is listed, and whether the last one found it gone while
  // its server answered.
  InputWatch inputWatch;
  bool inputAbsent = false;
  std::optional<std::uint32_t> listedInputId;  // the input's id at the last look that listed it
  // Opens the input the last look listed again, by its id; false (nothing tried) when the id no
  // longer names it.
  bool ReopenListedInput();
  // The last device-layer error reported, so that one repeated is reported once; a new stream
  // reports its own errors again.
  std::string lastReportedError;
  // The device layer's error taken while this stream ran: the words for its loss.
  std::string streamError;
  // A sound server's stream asked for that the server has not answered for yet, and when.
  bool streamOpening = false;
  std::int64_t askedNs = 0;
  // The reason last written to the health log for devices that could not be resolved, so that a
  // reason is logged once however often it repeats.
  std::string loggedDeviceProblem;
  // Ticks WatchStream on the main loop; none without the framework's timers.
  std::unique_ptr<Timer> watchTimer;
};

}  // namespace iplug
