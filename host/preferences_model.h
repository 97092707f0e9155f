#pragma once
// What the preferences dialog shows and does, without any widget: the combo lists filled from
// the host's devices and ports, the selections taken from the settings, and the changes each
// choice and button makes. The GTK dialog only mirrors this model, so the whole behaviour runs
// headless against a made-up device list. Main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/app_state.h"
#include "platform/iplug/iplug_structs.h"

namespace iplug {

struct AudioDeviceChoice {
  std::string name;  // as the host lists it
  std::uint32_t inputChannels = 0;
  std::uint32_t outputChannels = 0;
  std::vector<std::uint32_t> sampleRates;
  std::string source;  // the sound server's own name of an input; empty for other devices
};

struct PreferencesDevices {
  std::vector<AudioDeviceChoice> inputs;   // devices with input channels, in probe order
  std::vector<AudioDeviceChoice> outputs;  // devices with output channels
  bool hasMidi = false;                    // both MIDI objects exist
  std::vector<std::string> midiInputs;     // the port choices, "off" first
  std::vector<std::string> midiOutputs;
};

struct ComboModel {
  std::vector<std::string> items;
  std::vector<std::uint32_t> data;  // per item (the rate of a rate item), else empty
  int selected = -1;                // -1: nothing shown
  std::string SelectedText() const;
};

struct PreferencesView {
  ComboModel driver, inputDevice, outputDevice, bufferSize, sampleRate;
  ComboModel firstInput, nextInput, firstOutput, nextOutput;
  ComboModel midiInput, midiOutput, midiInputChannel, midiOutputChannel;
};

// What runs once the host tried the settings: whether the stream runs, at which rate and
// buffer, and the device layer's words when it does not.
struct AppliedAudio {
  bool running = false;
  std::uint32_t sampleRate = 0;
  std::uint32_t bufferFrames = 0;
  std::string error;
};

// What the dialog asks of the host.
struct PreferencesHost {
  std::function<PreferencesDevices()> devices;
  // Replace the audio object for the settings' driver type, then probe its devices.
  std::function<void()> changeDriver;
  // Resolve the devices and reopen the stream. It asks nothing: the dialog says what it could
  // not apply.
  std::function<bool()> changeAudio;
  // What runs now.
  std::function<AppliedAudio()> applied;
  // Tell the user something, in a box of the given title.
  std::function<void(const std::string& text, const std::string& title)> tell;
  // The same for settings that come back on Cancel: devices that cannot be found are only noted
  // (the user was asked about them when they were first tried), never asked about again.
  std::function<bool()> restoreAudio;
  // Open the port of that name at once.
  std::function<void(ERoute, const std::string&)> selectMidi;
  std::function<void()> updateIni;
};

class PreferencesController {
 public:
  // settings and activeSettings are the host's; they outlive the controller.
  PreferencesController(AppState& settings, const AppState& activeSettings, PreferencesHost host);

  // The dialog opens: every list filled, and the settings kept for Cancel.
  void Open();
  const PreferencesView& View() const { return view; }
  const AppState& DialogSettings() const { return dialogSettings; }

  void PopulatePreferencesDialog();
  void PopulateAudioDialogs();
  void PopulateDriverSpecificControls();
  void PopulateAudioInputList();
  void PopulateAudioOutputList();
  void PopulateSampleRateList();
  void PopulateMidiDialogs();

  // A choice in a combo (the index into its items).
  void OnDriverChosen(int index);
  void OnInputDeviceChosen(int index);
  void OnOutputDeviceChosen(int index);
  void OnBufferSizeChosen(int index);
  void OnSampleRateChosen(int index);
  void OnFirstInputChosen(int index);
  void OnNextInputChosen(int index);
  void OnFirstOutputChosen(int index);
  void OnNextOutputChosen(int index);
  void OnMidiInputChosen(int index);
  void OnMidiOutputChosen(int index);
  void OnMidiInputChannelChosen(int index);
  void OnMidiOutputChannelChosen(int index);

  // OK: reopens the stream when the settings differ from the running ones. The caller then
  // writes settings.ini. Whatever could not be applied is said (see Apply).
  void Ok();
  // Apply: reopens the stream; the dialog stays open and shows what runs. A choice that could
  // not be applied is never dropped without a word: a stream that could not be opened, or a
  // rate or buffer size chosen here that the stream does not run at, is said in a box.
  void Apply();
  // Cancel: the audio and the MIDI settings of the opening come back, the stream and the MIDI
  // ports with them.
  void Cancel();

 private:
  const AudioDeviceChoice* SelectedInput() const;
  const AudioDeviceChoice* SelectedOutput() const;
  // Reopens the stream, says what could not be applied, and shows what runs.
  void ChangeAudio();

  AppState& settings;
  const AppState& activeSettings;
  PreferencesHost host;
  PreferencesDevices devices;
  AppState dialogSettings;
  PreferencesView view;
  // The rate and buffer size chosen in the dialog since the stream was last reopened from it.
  std::optional<std::uint32_t> chosenRate;
  std::optional<std::uint32_t> chosenBuffer;
};

}  // namespace iplug
