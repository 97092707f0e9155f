/*
 * Holds the logic behind the preferences dialog: PreferencesController fills a PreferencesView of
 * combo models from the settings and the host's device lists, and each chosen handler writes the
 * choice into the settings and refills the lists that depend on it. Open copies the settings into
 * dialogSettings; Ok and Apply reopen the audio stream through the host and report a rate or
 * buffer that did not take; Cancel puts the copy back and restores driver, stream and MIDI ports.
 * Every host callback is checked for emptiness before it is called. A selected index of -1 means
 * nothing is selected.
 */
#include "host/preferences_model.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "host/audio_back_ends.h"

namespace iplug {
namespace {

constexpr int kMidiChannelChoices = 17;  // "all", then 1..16

std::string Decimal(std::uint32_t value) { return std::to_string(value); }

bool InRange(const ComboModel& combo, int index) {
  return index >= 0 && index < static_cast<int>(combo.items.size());
}

// The last item equal to name, else the first (none when the list is empty).
int LastMatchOrFirst(const std::vector<std::string>& items, const std::string& name) {
  // Example: items A, B, A with name A gives 2; with name C gives 0.
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
    if (items[static_cast<std::size_t>(i)] == name) return i;
  return items.empty() ? -1 : 0;
}

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

ComboModel DeviceCombo(const std::vector<AudioDeviceChoice>& devices, const std::string& stored) {
  ComboModel combo;
  // Items keep the order of devices, so the selected index also indexes devices.
  for (const AudioDeviceChoice& d : devices) combo.items.push_back(d.name);
  combo.selected = LastMatchOrFirst(combo.items, stored);
  return combo;
}

// "From" lists 1..N-1 (a pair must fit), "(next)" lists 1..N.
void FillChannelPair(std::uint32_t channels, std::uint32_t first, std::uint32_t second,
                     ComboModel& from, ComboModel& next) {
  // Example: channels 4, first 3, second 4 gives From 1..3 and next 1..4, selecting indices 2 and
  // 3. With channels 0, or channel numbers 0 or beyond the lists, the selection is -1.
  from = {};
  next = {};
  for (std::uint32_t c = 1; c < channels; ++c) from.items.push_back(Decimal(c));
  for (std::uint32_t c = 1; c <= channels; ++c) next.items.push_back(Decimal(c));
  const int f = static_cast<int>(first) - 1;
  const int n = static_cast<int>(second) - 1;
  from.selected = InRange(from, f) ? f : -1;
  next.selected = InRange(next, n) ? n : -1;
}

ComboModel MidiChannelCombo(std::uint32_t channel) {
  ComboModel combo;
  combo.items.push_back("all");
  for (int c = 1; c < kMidiChannelChoices; ++c) combo.items.push_back(Decimal(c));
  // The index equals the channel number: 0 is all, 1..16 a channel, and 17 or more falls back to
  // all.
  combo.selected = channel < kMidiChannelChoices ? static_cast<int>(channel) : 0;
  return combo;
}

}  // namespace

std::string ComboModel::SelectedText() const {
  // Empty when nothing is selected.
  return InRange(*this, selected) ? items[static_cast<std::size_t>(selected)] : std::string();
}

// settings refers to the caller's state and is edited in place; activeSettings is only read by Ok.
PreferencesController::PreferencesController(AppState& settings, const AppState& activeSettings,
                                             PreferencesHost host)
    : settings(settings), activeSettings(activeSettings), host(std::move(host)) {}

void PreferencesController::Open() {
  // The copy Cancel restores and compares against.
  dialogSettings = settings;
  PopulatePreferencesDialog();
}

void PreferencesController::PopulatePreferencesDialog() {
  view.driver = {};
  for (const AudioBackEnd& backEnd : kAudioBackEnds) view.driver.items.push_back(backEnd.name);
  // An unknown stored driver leaves the driver combo blank rather than selecting another.
  view.driver.selected =
      InRange(view.driver, static_cast<int>(settings.driverType)) ? settings.driverType : -1;
  PopulateAudioDialogs();
  PopulateMidiDialogs();
}

void PreferencesController::PopulateAudioDialogs() {
  PopulateDriverSpecificControls();
  view.bufferSize = {};
  for (const char* size : kBufferSizeOptions) view.bufferSize.items.push_back(size);
  // -1 when the stored size is not one of the options.
  view.bufferSize.selected = IndexOf(view.bufferSize.items, Decimal(settings.bufferSize));
}

void PreferencesController::PopulateDriverSpecificControls() {
  // Asked again on every call, so the lists follow devices that came or went since the dialog
  // opened.
  devices = host.devices ? host.devices() : PreferencesDevices{};
  // A stored device that is not plugged in is shown as the first one but stays stored, so the
  // user's choice comes back with the device unless another one is chosen here.
  view.inputDevice = DeviceCombo(devices.inputs, settings.inputDevice);
  view.outputDevice = DeviceCombo(devices.outputs, settings.outputDevice);
  // The channel and rate lists read the selected devices, so they must come after the device
  // combos.
  PopulateAudioInputList();
  PopulateAudioOutputList();
  PopulateSampleRateList();
}

const AudioDeviceChoice* PreferencesController::SelectedInput() const {
  const int i = view.inputDevice.selected;
  // Points into devices and is good only until devices is refetched.
  return InRange(view.inputDevice, i) ? &devices.inputs[static_cast<std::size_t>(i)] : nullptr;
}

const AudioDeviceChoice* PreferencesController::SelectedOutput() const {
  const int i = view.outputDevice.selected;
  return InRange(view.outputDevice, i) ? &devices.outputs[static_cast<std::size_t>(i)] : nullptr;
}

void PreferencesController::PopulateAudioInputList() {
  const AudioDeviceChoice* device = SelectedInput();
  // No device means zero channels and two empty lists.
  FillChannelPair(device ? device->inputChannels : 0, settings.firstInputChannel,
                  settings.secondInputChannel, view.firstInput, view.nextInput);
}

void PreferencesController::PopulateAudioOutputList() {
  const AudioDeviceChoice* device = SelectedOutput();
  FillChannelPair(device ? device->outputChannels : 0, settings.firstOutputChannel,
                  settings.secondOutputChannel, view.firstOutput, view.nextOutput);
}

// Lists the input's rates, in the input's order, that the output also offers, or every input rate
// when there is no output; no input leaves the list empty. data holds each rate as a number beside
// its text.
void PreferencesController::PopulateSampleRateList() {
  view.sampleRate = {};
  const AudioDeviceChoice* in = SelectedInput();
  const AudioDeviceChoice* out = SelectedOutput();
  if (in == nullptr) return;
  for (std::uint32_t rate : in->sampleRates) {
    bool shared = out == nullptr;
    if (out != nullptr)
      for (std::uint32_t other : out->sampleRates) shared = shared || other == rate;
    if (!shared) continue;
    view.sampleRate.items.push_back(Decimal(rate));
    view.sampleRate.data.push_back(rate);
  }
  // -1 when the stored rate is not shared by the devices.
  view.sampleRate.selected = IndexOf(view.sampleRate.items, Decimal(settings.sampleRate));
}

void PreferencesController::PopulateMidiDialogs() {
  view.midiInput = {};
  view.midiOutput = {};
  view.midiInputChannel = {};
  view.midiOutputChannel = {};
  // Without MIDI both port and both channel combos stay empty.
  if (!devices.hasMidi) return;
  bool changed = false;
  auto fill = [&changed](ComboModel& combo, const std::vector<std::string>& ports,
                         std::string& stored) {
    combo.items = ports;
    combo.selected = IndexOf(combo.items, stored);
    // A stored port the host no longer lists is replaced by off in the settings; if off is not
    // listed either, the combo stays blank.
    if (combo.selected < 0) {
      stored = "off";
      combo.selected = IndexOf(combo.items, stored);
      changed = true;
    }
  };
  fill(view.midiInput, devices.midiInputs, settings.midiInputPort);
  fill(view.midiOutput, devices.midiOutputs, settings.midiOutputPort);
  // The ini is written only when a stored port was replaced.
  if (changed && host.updateIni) host.updateIni();
  view.midiInputChannel = MidiChannelCombo(settings.midiInputChannel);
  view.midiOutputChannel = MidiChannelCombo(settings.midiOutputChannel);
}

void PreferencesController::OnDriverChosen(int index) {
  // Choosing the current driver again does nothing, so the stored devices and channels are not
  // reset.
  if (!InRange(view.driver, index) || static_cast<std::uint32_t>(index) == settings.driverType)
    return;
  view.driver.selected = index;
  settings.driverType = static_cast<std::uint32_t>(index);
  if (host.changeDriver) host.changeDriver();
  // After the switch the first device of each direction becomes the stored choice; an empty list
  // keeps the old name.
  devices = host.devices ? host.devices() : PreferencesDevices{};
  if (!devices.inputs.empty()) {
    settings.inputDevice = devices.inputs.front().name;
    settings.inputSource = devices.inputs.front().source;
  }
  if (!devices.outputs.empty()) settings.outputDevice = devices.outputs.front().name;
  // Both directions start again from their first pair: the old numbers belong to other devices.
  settings.firstInputChannel = 1;
  settings.secondInputChannel = 2;
  settings.firstOutputChannel = 1;
  settings.secondOutputChannel = 2;
  // Refetches the devices once more and rebuilds every audio list for the new driver.
  PopulateAudioDialogs();
}

void PreferencesController::OnInputDeviceChosen(int index) {
  if (!InRange(view.inputDevice, index)) return;
  settings.inputDevice = view.inputDevice.items[static_cast<std::size_t>(index)];
  // The source listed under the chosen entry is the one opened.
  settings.inputSource = static_cast<std::size_t>(index) < devices.inputs.size()
                             ? devices.inputs[static_cast<std::size_t>(index)].source
                             : std::string();
  settings.firstInputChannel = 1;
  settings.secondInputChannel = 2;
  // Refills device, channel and rate lists, since they all depend on the chosen device.
  PopulateDriverSpecificControls();
}

void PreferencesController::OnOutputDeviceChosen(int index) {
  if (!InRange(view.outputDevice, index)) return;
  settings.outputDevice = view.outputDevice.items[static_cast<std::size_t>(index)];
  settings.firstOutputChannel = 1;
  settings.secondOutputChannel = 2;
  PopulateDriverSpecificControls();
}

void PreferencesController::OnBufferSizeChosen(int index) {
  if (!InRange(view.bufferSize, index)) return;
  const std::string& text = view.bufferSize.items[static_cast<std::size_t>(index)];
  std::uint32_t frames = 0;
  // An option that does not start with a number changes nothing.
  if (std::from_chars(text.data(), text.data() + text.size(), frames).ec != std::errc()) return;
  view.bufferSize.selected = index;
  settings.bufferSize = frames;
  // Remembered so ChangeAudio can tell the user when the device picks another size.
  chosenBuffer = frames;
}

void PreferencesController::OnSampleRateChosen(int index) {
  if (!InRange(view.sampleRate, index)) return;
  view.sampleRate.selected = index;
  settings.sampleRate = view.sampleRate.data[static_cast<std::size_t>(index)];
  chosenRate = settings.sampleRate;
}

void PreferencesController::OnFirstInputChosen(int index) {
  if (!InRange(view.firstInput, index)) return;
  view.firstInput.selected = index;
  // Example: index 2 picks channels 3 and 4, and next selects index 3, the text 4. Next has one
  // item more than From, so index + 1 is always in range there.
  settings.firstInputChannel = static_cast<std::uint32_t>(index) + 1;
  settings.secondInputChannel = static_cast<std::uint32_t>(index) + 2;
  view.nextInput.selected = index + 1;
}

// The index is ignored; only the stored second channel decides the selection.
void PreferencesController::OnNextInputChosen(int) {
  // The second channel always follows the first; a choice here is put back.
  const int n = static_cast<int>(settings.secondInputChannel) - 1;
  view.nextInput.selected = InRange(view.nextInput, n) ? n : -1;
}

void PreferencesController::OnFirstOutputChosen(int index) {
  if (!InRange(view.firstOutput, index)) return;
  view.firstOutput.selected = index;
  settings.firstOutputChannel = static_cast<std::uint32_t>(index) + 1;
  settings.secondOutputChannel = static_cast<std::uint32_t>(index) + 2;
  view.nextOutput.selected = index + 1;
}

void PreferencesController::OnNextOutputChosen(int) {
  const int n = static_cast<int>(settings.secondOutputChannel) - 1;
  view.nextOutput.selected = InRange(view.nextOutput, n) ? n : -1;
}

void PreferencesController::OnMidiInputChosen(int index) {
  if (!InRange(view.midiInput, index)) return;
  view.midiInput.selected = index;
  settings.midiInputPort = view.midiInput.items[static_cast<std::size_t>(index)];
  // The port is opened at once, not on OK; Cancel reopens the old one.
  if (host.selectMidi) host.selectMidi(kInput, settings.midiInputPort);
}

void PreferencesController::OnMidiOutputChosen(int index) {
  if (!InRange(view.midiOutput, index)) return;
  view.midiOutput.selected = index;
  settings.midiOutputPort = view.midiOutput.items[static_cast<std::size_t>(index)];
  if (host.selectMidi) host.selectMidi(kOutput, settings.midiOutputPort);
}

void PreferencesController::OnMidiInputChannelChosen(int index) {
  if (!InRange(view.midiInputChannel, index)) return;
  view.midiInputChannel.selected = index;
  // The index is the channel number, 0 being all.
  settings.midiInputChannel = static_cast<std::uint32_t>(index);
}

void PreferencesController::OnMidiOutputChannelChosen(int index) {
  if (!InRange(view.midiOutputChannel, index)) return;
  view.midiOutputChannel.selected = index;
  settings.midiOutputChannel = static_cast<std::uint32_t>(index);
}

void PreferencesController::Ok() {
  // OK reopens the stream only when the settings differ from the active ones; Apply always does.
  if (!(activeSettings == settings)) ChangeAudio();
}

void PreferencesController::Apply() { ChangeAudio(); }

void PreferencesController::ChangeAudio() {
  // Without the callback, a chosen rate or buffer stays pending for a later apply.
  if (!host.changeAudio) return;
  const bool started = host.changeAudio();
  // Cleared here, so each choice is reported at most once.
  const std::optional<std::uint32_t> rate = std::exchange(chosenRate, std::nullopt);
  const std::optional<std::uint32_t> buffer = std::exchange(chosenBuffer, std::nullopt);
  AppliedAudio now;
  if (host.applied)
    now = host.applied();
  else
    now.running = started;
  std::string said;
  std::string title = "Audio Settings";
  if (!started || !now.running) {
    // The device layer's words may end a sentence of their own.
    const std::string why =
        now.error.empty() ? std::string("the audio stream could not be started") : now.error;
    // why is never empty here. Example: the error Device busy. becomes Please check the audio
    // settings: Device busy. with no second period.
    said = "Please check the audio settings: " + why + (why.back() == '.' ? "" : ".");
    title = "Error";
  } else {
    // The stream runs at the input's own rate and at the buffer the device layer gives.
    if (rate && now.sampleRate != 0 && now.sampleRate != *rate)
      said += "The input runs at " + Decimal(now.sampleRate) + " Hz: " + Decimal(*rate) +
              " Hz cannot be used with it.";
    if (buffer && now.bufferFrames != 0 && now.bufferFrames != *buffer)
      said += std::string(said.empty() ? "" : "\n") + "The device takes buffers of " +
              Decimal(now.bufferFrames) + " frames: " + Decimal(*buffer) +
              " frames cannot be used with it.";
  }
  // Nothing is shown when everything took.
  if (!said.empty() && host.tell) host.tell(said, title);
  // The lists show what runs now (the host keeps the rate the stream runs at).
  PopulateSampleRateList();
  view.bufferSize.selected = IndexOf(view.bufferSize.items, Decimal(settings.bufferSize));
}

void PreferencesController::Cancel() {
  // Compares the live settings with the copy taken by Open.
  const bool audioChanged = !AudioSettingsInStateAreEqual(settings, dialogSettings);
  const bool midiChanged = !MIDISettingsInStateAreEqual(settings, dialogSettings);
  if (!audioChanged && !midiChanged) return;
  // The copy is restored before the host calls, so the driver and the stream are reopened with the
  // old settings.
  settings = dialogSettings;
  if (audioChanged) {
    // Runs whenever any audio setting differs, even if the driver type itself did not change.
    if (host.changeDriver) host.changeDriver();
    if (host.restoreAudio) host.restoreAudio();
  }
  // Ports chosen while the dialog was open were opened at once; put the old ones back.
  if (midiChanged && host.selectMidi) {
    host.selectMidi(kInput, settings.midiInputPort);
    host.selectMidi(kOutput, settings.midiOutputPort);
  }
}

}  // namespace iplug
