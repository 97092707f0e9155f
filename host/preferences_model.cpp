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
  for (const AudioDeviceChoice& d : devices) combo.items.push_back(d.name);
  combo.selected = LastMatchOrFirst(combo.items, stored);
  return combo;
}

// "From" lists 1..N-1 (a pair must fit), "(next)" lists 1..N.
void FillChannelPair(std::uint32_t channels, std::uint32_t first, std::uint32_t second,
                     ComboModel& from, ComboModel& next) {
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
  combo.selected = channel < kMidiChannelChoices ? static_cast<int>(channel) : 0;
  return combo;
}

}  // namespace

std::string ComboModel::SelectedText() const {
  return InRange(*this, selected) ? items[static_cast<std::size_t>(selected)] : std::string();
}

PreferencesController::PreferencesController(AppState& settings, const AppState& activeSettings,
                                             PreferencesHost host)
    : mSettings(settings), mActiveSettings(activeSettings), mHost(std::move(host)) {}

void PreferencesController::Open() {
  mDialogSettings = mSettings;
  PopulatePreferencesDialog();
}

void PreferencesController::PopulatePreferencesDialog() {
  mView.driver = {};
  for (const AudioBackEnd& backEnd : kAudioBackEnds) mView.driver.items.push_back(backEnd.name);
  mView.driver.selected =
      InRange(mView.driver, static_cast<int>(mSettings.driverType)) ? mSettings.driverType : -1;
  PopulateAudioDialogs();
  PopulateMidiDialogs();
}

void PreferencesController::PopulateAudioDialogs() {
  PopulateDriverSpecificControls();
  mView.bufferSize = {};
  for (const char* size : kBufferSizeOptions) mView.bufferSize.items.push_back(size);
  mView.bufferSize.selected = IndexOf(mView.bufferSize.items, Decimal(mSettings.bufferSize));
}

void PreferencesController::PopulateDriverSpecificControls() {
  mDevices = mHost.devices ? mHost.devices() : PreferencesDevices{};
  // A stored device that is not plugged in is shown as the first one but stays stored, so the
  // user's choice comes back with the device unless another one is chosen here.
  mView.inputDevice = DeviceCombo(mDevices.inputs, mSettings.inputDevice);
  mView.outputDevice = DeviceCombo(mDevices.outputs, mSettings.outputDevice);
  PopulateAudioInputList();
  PopulateAudioOutputList();
  PopulateSampleRateList();
}

const AudioDeviceChoice* PreferencesController::SelectedInput() const {
  const int i = mView.inputDevice.selected;
  return InRange(mView.inputDevice, i) ? &mDevices.inputs[static_cast<std::size_t>(i)] : nullptr;
}

const AudioDeviceChoice* PreferencesController::SelectedOutput() const {
  const int i = mView.outputDevice.selected;
  return InRange(mView.outputDevice, i) ? &mDevices.outputs[static_cast<std::size_t>(i)] : nullptr;
}

void PreferencesController::PopulateAudioInputList() {
  const AudioDeviceChoice* device = SelectedInput();
  FillChannelPair(device ? device->inputChannels : 0, mSettings.firstInputChannel,
                  mSettings.secondInputChannel, mView.firstInput, mView.nextInput);
}

void PreferencesController::PopulateAudioOutputList() {
  const AudioDeviceChoice* device = SelectedOutput();
  FillChannelPair(device ? device->outputChannels : 0, mSettings.firstOutputChannel,
                  mSettings.secondOutputChannel, mView.firstOutput, mView.nextOutput);
}

void PreferencesController::PopulateSampleRateList() {
  mView.sampleRate = {};
  const AudioDeviceChoice* in = SelectedInput();
  const AudioDeviceChoice* out = SelectedOutput();
  if (in == nullptr) return;
  for (std::uint32_t rate : in->sampleRates) {
    bool shared = out == nullptr;
    if (out != nullptr)
      for (std::uint32_t other : out->sampleRates) shared = shared || other == rate;
    if (!shared) continue;
    mView.sampleRate.items.push_back(Decimal(rate));
    mView.sampleRate.data.push_back(rate);
  }
  mView.sampleRate.selected = IndexOf(mView.sampleRate.items, Decimal(mSettings.sampleRate));
}

void PreferencesController::PopulateMidiDialogs() {
  mView.midiInput = {};
  mView.midiOutput = {};
  mView.midiInputChannel = {};
  mView.midiOutputChannel = {};
  if (!mDevices.hasMidi) return;
  bool changed = false;
  auto fill = [&changed](ComboModel& combo, const std::vector<std::string>& ports,
                         std::string& stored) {
    combo.items = ports;
    combo.selected = IndexOf(combo.items, stored);
    if (combo.selected < 0) {
      stored = "off";
      combo.selected = IndexOf(combo.items, stored);
      changed = true;
    }
  };
  fill(mView.midiInput, mDevices.midiInputs, mSettings.midiInputPort);
  fill(mView.midiOutput, mDevices.midiOutputs, mSettings.midiOutputPort);
  if (changed && mHost.updateIni) mHost.updateIni();
  mView.midiInputChannel = MidiChannelCombo(mSettings.midiInputChannel);
  mView.midiOutputChannel = MidiChannelCombo(mSettings.midiOutputChannel);
}

void PreferencesController::OnDriverChosen(int index) {
  if (!InRange(mView.driver, index) || static_cast<std::uint32_t>(index) == mSettings.driverType)
    return;
  mView.driver.selected = index;
  mSettings.driverType = static_cast<std::uint32_t>(index);
  if (mHost.changeDriver) mHost.changeDriver();
  mDevices = mHost.devices ? mHost.devices() : PreferencesDevices{};
  if (!mDevices.inputs.empty()) {
    mSettings.inputDevice = mDevices.inputs.front().name;
    mSettings.inputSource = mDevices.inputs.front().source;
  }
  if (!mDevices.outputs.empty()) mSettings.outputDevice = mDevices.outputs.front().name;
  // Both directions start again from their first pair: the old numbers belong to other devices.
  mSettings.firstInputChannel = 1;
  mSettings.secondInputChannel = 2;
  mSettings.firstOutputChannel = 1;
  mSettings.secondOutputChannel = 2;
  PopulateAudioDialogs();
}

void PreferencesController::OnInputDeviceChosen(int index) {
  if (!InRange(mView.inputDevice, index)) return;
  mSettings.inputDevice = mView.inputDevice.items[static_cast<std::size_t>(index)];
  // The source listed under the chosen entry is the one opened.
  mSettings.inputSource = static_cast<std::size_t>(index) < mDevices.inputs.size()
                              ? mDevices.inputs[static_cast<std::size_t>(index)].source
                              : std::string();
  mSettings.firstInputChannel = 1;
  mSettings.secondInputChannel = 2;
  PopulateDriverSpecificControls();
}

void PreferencesController::OnOutputDeviceChosen(int index) {
  if (!InRange(mView.outputDevice, index)) return;
  mSettings.outputDevice = mView.outputDevice.items[static_cast<std::size_t>(index)];
  mSettings.firstOutputChannel = 1;
  mSettings.secondOutputChannel = 2;
  PopulateDriverSpecificControls();
}

void PreferencesController::OnBufferSizeChosen(int index) {
  if (!InRange(mView.bufferSize, index)) return;
  const std::string& text = mView.bufferSize.items[static_cast<std::size_t>(index)];
  std::uint32_t frames = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), frames).ec != std::errc()) return;
  mView.bufferSize.selected = index;
  mSettings.bufferSize = frames;
  mChosenBuffer = frames;
}

void PreferencesController::OnSampleRateChosen(int index) {
  if (!InRange(mView.sampleRate, index)) return;
  mView.sampleRate.selected = index;
  mSettings.sampleRate = mView.sampleRate.data[static_cast<std::size_t>(index)];
  mChosenRate = mSettings.sampleRate;
}

void PreferencesController::OnFirstInputChosen(int index) {
  if (!InRange(mView.firstInput, index)) return;
  mView.firstInput.selected = index;
  mSettings.firstInputChannel = static_cast<std::uint32_t>(index) + 1;
  mSettings.secondInputChannel = static_cast<std::uint32_t>(index) + 2;
  mView.nextInput.selected = index + 1;
}

void PreferencesController::OnNextInputChosen(int) {
  // The second channel always follows the first; a choice here is put back.
  const int n = static_cast<int>(mSettings.secondInputChannel) - 1;
  mView.nextInput.selected = InRange(mView.nextInput, n) ? n : -1;
}

void PreferencesController::OnFirstOutputChosen(int index) {
  if (!InRange(mView.firstOutput, index)) return;
  mView.firstOutput.selected = index;
  mSettings.firstOutputChannel = static_cast<std::uint32_t>(index) + 1;
  mSettings.secondOutputChannel = static_cast<std::uint32_t>(index) + 2;
  mView.nextOutput.selected = index + 1;
}

void PreferencesController::OnNextOutputChosen(int) {
  const int n = static_cast<int>(mSettings.secondOutputChannel) - 1;
  mView.nextOutput.selected = InRange(mView.nextOutput, n) ? n : -1;
}

void PreferencesController::OnMidiInputChosen(int index) {
  if (!InRange(mView.midiInput, index)) return;
  mView.midiInput.selected = index;
  mSettings.midiInputPort = mView.midiInput.items[static_cast<std::size_t>(index)];
  if (mHost.selectMidi) mHost.selectMidi(kInput, mSettings.midiInputPort);
}

void PreferencesController::OnMidiOutputChosen(int index) {
  if (!InRange(mView.midiOutput, index)) return;
  mView.midiOutput.selected = index;
  mSettings.midiOutputPort = mView.midiOutput.items[static_cast<std::size_t>(index)];
  if (mHost.selectMidi) mHost.selectMidi(kOutput, mSettings.midiOutputPort);
}

void PreferencesController::OnMidiInputChannelChosen(int index) {
  if (!InRange(mView.midiInputChannel, index)) return;
  mView.midiInputChannel.selected = index;
  mSettings.midiInputChannel = static_cast<std::uint32_t>(index);
}

void PreferencesController::OnMidiOutputChannelChosen(int index) {
  if (!InRange(mView.midiOutputChannel, index)) return;
  mView.midiOutputChannel.selected = index;
  mSettings.midiOutputChannel = static_cast<std::uint32_t>(index);
}

void PreferencesController::Ok() {
  if (!(mActiveSettings == mSettings)) ChangeAudio();
}

void PreferencesController::Apply() { ChangeAudio(); }

void PreferencesController::ChangeAudio() {
  if (!mHost.changeAudio) return;
  const bool started = mHost.changeAudio();
  const std::optional<std::uint32_t> rate = std::exchange(mChosenRate, std::nullopt);
  const std::optional<std::uint32_t> buffer = std::exchange(mChosenBuffer, std::nullopt);
  AppliedAudio now;
  if (mHost.applied)
    now = mHost.applied();
  else
    now.running = started;
  std::string said;
  std::string title = "Audio Settings";
  if (!started || !now.running) {
    // The device layer's words may end a sentence of their own.
    const std::string why =
        now.error.empty() ? std::string("the audio stream could not be started") : now.error;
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
  if (!said.empty() && mHost.tell) mHost.tell(said, title);
  // The lists show what runs now (the host keeps the rate the stream runs at).
  PopulateSampleRateList();
  mView.bufferSize.selected = IndexOf(mView.bufferSize.items, Decimal(mSettings.bufferSize));
}

void PreferencesController::Cancel() {
  const bool audioChanged = !AudioSettingsInStateAreEqual(mSettings, mDialogSettings);
  const bool midiChanged = !MIDISettingsInStateAreEqual(mSettings, mDialogSettings);
  if (!audioChanged && !midiChanged) return;
  mSettings = mDialogSettings;
  if (audioChanged) {
    if (mHost.changeDriver) mHost.changeDriver();
    if (mHost.restoreAudio) mHost.restoreAudio();
  }
  // Ports chosen while the dialog was open were opened at once; put the old ones back.
  if (midiChanged && mHost.selectMidi) {
    mHost.selectMidi(kInput, mSettings.midiInputPort);
    mHost.selectMidi(kOutput, mSettings.midiOutputPort);
  }
}

}  // namespace iplug
