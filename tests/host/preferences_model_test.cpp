/*
 * Tests PreferencesController, the model behind the preferences dialog, against FakeHost, which
 * answers each host callback from its own fields and counts or records every call. Machine keeps
 * the stored settings and a const copy of them as the active settings, hands both with the fake's
 * callbacks to the controller, and calls Open. Tests then read the lists in View, make choices
 * through the On...Chosen handlers and call Apply, Ok or Cancel. Through runs and starts a test
 * decides what the stream ends up running and whether it starts, and then checks the boxes
 * recorded in told.
 */
#include "host/preferences_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace iplug {
namespace {

// A made-up machine: what the host lists and what the dialog asked of it.
struct FakeHost {
  // What the devices callback returns; it is read at each call, so a change made after Bind still
  // reaches the dialog.
  PreferencesDevices devices;
  int driverChanges = 0;
  int audioChanges = 0;
  int audioRestores = 0;  // reopened on Cancel, never asking about missing devices
  int iniWrites = 0;
  std::vector<std::pair<ERoute, std::string>> midiOpened;
  // What the host runs once it tried the settings (the rate it keeps in them), whether it could
  // start it, and the boxes the dialog asked for.
  AppliedAudio runs{true, 48000, 256, ""};
  bool starts = true;
  // Null unless a Machine sets it, so a controller built directly gets no rate written back by
  // changeAudio.
  AppState* settings = nullptr;
  std::vector<std::string> told;

  PreferencesHost Bind() {
    PreferencesHost h;
    h.devices = [this] { return devices; };
    h.changeDriver = [this] { ++driverChanges; };
    h.changeAudio = [this] {
      ++audioChanges;
      // Only a running stream puts its rate into the settings, so a refused choice shows up as the
      // settings going back to the rate that runs. For example, 44100 is chosen and 48000 runs, so
      // the settings end at 48000.
      if (settings && runs.running) settings->sampleRate = runs.sampleRate;
      return starts;
    };
    h.applied = [this] { return runs; };
    // Each box is kept as one "title: text" string so that a test compares whole boxes.
    h.tell = [this](const std::string& text, const std::string& title) {
      told.push_back(title + ": " + text);
    };
    h.restoreAudio = [this] {
      ++audioRestores;
      return true;
    };
    h.selectMidi = [this](ERoute r, const std::string& n) { midiOpened.emplace_back(r, n); };
    h.updateIni = [this] { ++iniWrites; };
    return h;
  }
};

// The input Mono Mic has one input channel and two rates; Studio Interface has eight channels each
// way. Speakers offers only output at 48000. Each MIDI list starts with "off".
PreferencesDevices TwoDevices() {
  PreferencesDevices d;
  // Inputs as the sound server lists them: each with the server's own name of its source.
  d.inputs = {{" Mono Mic", 1, 0, {44100, 48000}, "mic.mono"},
              {" Studio Interface", 8, 8, {44100, 48000, 96000}, "studio.multichannel"}};
  d.outputs = {{" Studio Interface", 8, 8, {44100, 48000, 96000}, ""},
               {" Speakers", 0, 2, {48000}, ""}};
  d.hasMidi = true;
  d.midiInputs = {"off", "virtual input", "Keys"};
  d.midiOutputs = {"off", "virtual output", "Synth"};
  return d;
}

// Studio Interface for both sides at 48000 Hz and 256 frames, recording from channels 3 and 4;
// most tests start from these settings.
AppState StudioSettings() {
  AppState s;
  s.inputDevice = " Studio Interface";
  s.inputSource = "studio.multichannel";
  s.outputDevice = " Studio Interface";
  s.sampleRate = 48000;
  s.bufferSize = 256;
  s.firstInputChannel = 3;
  s.secondInputChannel = 4;
  return s;
}

// The dialog opened over the made-up machine with the given settings.
struct Machine {
  // Members are built in declaration order: fake, settings, active, then dialog. Bind therefore
  // captures a built fake, and the devices set in this body are already seen by Open, because the
  // callback reads them only when called.
  explicit Machine(AppState stored = StudioSettings(), PreferencesDevices devices = TwoDevices())
      : settings(std::move(stored)), active(settings) {
    fake.devices = std::move(devices);
    fake.settings = &settings;
    dialog.Open();
  }
  struct Refs {
    FakeHost& fake;
    AppState& settings;
    PreferencesController& dialog;
  };
  // Returns references, so the structured bindings in each test alias this machine's members
  // instead of copying them.
  Refs Parts() { return {fake, settings, dialog}; }

  FakeHost fake;
  AppState settings;
  // The settings as they were when the dialog was built; the dialog gets them next to the settings
  // it edits.
  const AppState active;
  PreferencesController dialog{settings, active, fake.Bind()};
};

// With one input channel there is no pair to start from, so the first list is empty with nothing
// selected, and the next list offers only "1".
TEST(PreferencesModel, OneChannelInputDeviceOffersNoPairAndOneNextChannel) {
  AppState stored = StudioSettings();
  stored.inputDevice = " Mono Mic";
  stored.firstInputChannel = 1;
  stored.secondInputChannel = 2;
  Machine m(stored);
  auto [fake, settings, dialog] = m.Parts();
  const PreferencesView& v = dialog.View();
  EXPECT_EQ(v.inputDevice.SelectedText(), " Mono Mic");
  EXPECT_TRUE(v.firstInput.items.empty());
  // Rates are those common to Mono Mic {44100, 48000} and Studio Interface {44100, 48000, 96000}.
  EXPECT_EQ(v.nextInput.items, std::vector<std::string>{"1"});
  EXPECT_EQ(v.firstInput.selected, -1);
  // The rate list holds what both devices offer, in the input's order.
  EXPECT_EQ(v.sampleRate.items, (std::vector<std::string>{"44100", "48000"}));
  EXPECT_EQ(v.sampleRate.SelectedText(), "48000");
}

// Eight input channels give 7 starting channels and 8 next channels. Opening writes no ini file
// when every stored value is listed.
TEST(PreferencesModel, ListsFollowTheStoredSettings) {
  Machine m;
  auto [fake, settings, dialog] = m.Parts();
  const PreferencesView& v = dialog.View();
  EXPECT_EQ(v.driver.SelectedText(), "PulseAudio");
  EXPECT_EQ(v.inputDevice.selected, 1);
  EXPECT_EQ(v.firstInput.items.size(), 7u);
  EXPECT_EQ(v.nextInput.items.size(), 8u);
  EXPECT_EQ(v.firstInput.SelectedText(), "3");
  EXPECT_EQ(v.nextInput.SelectedText(), "4");
  EXPECT_EQ(v.bufferSize.SelectedText(), "256");
  EXPECT_EQ(v.bufferSize.items.size(), kBufferSizeOptions.size());
  EXPECT_EQ(v.midiInputChannel.items.size(), 17u);
  EXPECT_EQ(v.midiInputChannel.SelectedText(), "all");
  EXPECT_EQ(fake.iniWrites, 0);
}

// The view falls back to item 0, but the stored name is kept, so the device is used again if it
// comes back.
TEST(PreferencesModel, StoredDeviceThatNoLongerExistsShowsTheFirstAndStaysStored) {
  AppState stored = StudioSettings();
  stored.inputDevice = " Unplugged Recorder";
  Machine m(stored);
  auto [fake, settings, dialog] = m.Parts();
  EXPECT_EQ(dialog.View().inputDevice.selected, 0);
  EXPECT_EQ(dialog.View().inputDevice.SelectedText(), " Mono Mic");
  // The channel lists are those of the device shown.
  EXPECT_TRUE(dialog.View().firstInput.items.empty());
  EXPECT_EQ(settings.inputDevice, " Unplugged Recorder");
}

// Unlike an audio device, a MIDI port that is not listed is replaced by "off" in the settings and
// written once.
TEST(PreferencesModel, StoredMidiPortThatIsNotListedBecomesOffAndIsWritten) {
  AppState stored = StudioSettings();
  stored.midiInputPort = "no input";
  Machine m(stored);
  auto [fake, settings, dialog] = m.Parts();
  EXPECT_EQ(settings.midiInputPort, "off");
  EXPECT_EQ(dialog.View().midiInput.SelectedText(), "off");
  EXPECT_EQ(fake.iniWrites, 1);
}

// Built without a Machine, so the fake lists no devices. The buffer sizes are a fixed list and
// still appear.
TEST(PreferencesModel, WithoutDevicesEveryDeviceListStaysEmpty) {
  FakeHost fake;  // no audio object, no MIDI objects
  AppState settings = StudioSettings();
  const AppState active = settings;
  PreferencesController dialog(settings, active, fake.Bind());
  dialog.Open();
  const PreferencesView& v = dialog.View();
  EXPECT_TRUE(v.inputDevice.items.empty());
  EXPECT_TRUE(v.sampleRate.items.empty());
  EXPECT_TRUE(v.firstInput.items.empty());
  EXPECT_TRUE(v.midiInput.items.empty());
  EXPECT_TRUE(v.midiInputChannel.items.empty());
  EXPECT_EQ(v.bufferSize.items.size(), kBufferSizeOptions.size());
}

// Item 6 is channel 7, so the pair becomes 7 and 8. Choosing next item 0 afterwards leaves the
// second channel at 8.
TEST(PreferencesModel, FromInputChoosesAPairAndNextFollowsIt) {
  Machine m;
  auto [fake, settings, dialog] = m.Parts();
  dialog.OnFirstInputChosen(6);
  EXPECT_EQ(settings.firstInputChannel, 7u);
  EXPECT_EQ(settings.secondInputChannel, 8u);
  EXPECT_EQ(dialog.View().nextInput.SelectedText(), "8");
  dialog.OnNextInputChosen(0);  // put back
  EXPECT_EQ(dialog.View().nextInput.SelectedText(), "8");
  EXPECT_EQ(settings.secondInputChannel, 8u);
}

// The source comes from the chosen entry (mic.mono) and the channels restart at 1 and 2.
TEST(PreferencesModel, ChoosingAnInputDeviceStartsAtItsFirstPair) {
  Machine m;
  auto [fake, settings, dialog] = m.Parts();
  dialog.OnInputDeviceChosen(0);
  EXPECT_EQ(settings.inputDevice, " Mono Mic");
  EXPECT_EQ(settings.inputSource, "mic.mono");  // the source listed under the entry is opened
  EXPECT_EQ(settings.firstInputChannel, 1u);
  EXPECT_EQ(settings.secondInputChannel, 2u);
  EXPECT_EQ(dialog.View().nextInput.items.size(), 1u);
}

// Apply reopens once with 4096. Cancel restores 256 through changeDriver and restoreAudio without
// another changeAudio, and it opens no MIDI port because none changed.
TEST(PreferencesModel, CancelAfterChangingTheBufferSizeRestoresItAndReopensTheStream) {
  Machine m;
  auto [fake, settings, dialog] = m.Parts();
  dialog.OnBufferSizeChosen(9);  // 4096
  EXPECT_EQ(settings.bufferSize, 4096u);
  dialog.Apply();
  EXPECT_EQ(fake.audioChanges, 1);
  dialog.Cancel();
  EXPECT_EQ(settings.bufferSize, 256u);
  EXPECT_EQ(fake.driverChanges, 1);
  EXPECT_EQ(fake.audioChanges, 1);
  EXPECT_EQ(fake.audioRestores, 1);
  EXPECT_TRUE(fake.midiOpened.empty());
}

// The port opens as soon as it is chosen. Cancel then reopens both stored ports, input "off" and
// output "Synth", for three opens in all.
TEST(PreferencesModel, CancelAlsoReopensTheMidiPortsOfTheOpening) {
  AppState stored = StudioSettings();
  stored.midiOutputPort = "Synth";
  Machine m(stored);
  auto [fake, settings, dialog] = m.Parts();
  dialog.OnMidiInputChosen(2);
  ASSERT_EQ(fake.midiOpened.size(), 1u);
  EXPECT_EQ(fake.midiOpened.back(), std::make_pair(kInput, std::string("Keys")));
  dialog.Cancel();
  EXPECT_EQ(settings.midiInputPort, "off");
  ASSERT_EQ(fake.midiOpened.size(), 3u);
  EXPECT_EQ(fake.midiOpened[1], std::make_pair(kInput, std::string("off")));
  EXPECT_EQ(fake.midiOpened[2], std::make_pair(kOutput, std::string("Synth")));
  // Only MIDI changed: the stream is left alone.
  EXPECT_EQ(fake.audioChanges + fake.audioRestores, 0);
}

// Nothing was chosen, so no host call is expected.
TEST(PreferencesModel, CancelWithoutChangesTouchesNothing) {
  Machine m;
  auto [fake, settings, dialog] = m.Parts();
  dialog.Cancel();
  EXPECT_EQ(fake.driverChanges + fake.audioChanges + fake.audioRestores, 0);
  EXPECT_TRUE(fake.midiOpened.empty());
}

// The first Ok matches the active settings and reopens nothing. Item 2 is 96000, which both sides
// of Studio Interface offer.
TEST(PreferencesModel, OkReopensTheStreamOnlyWhenTheSettingsDifferFromTheRunningOnes) {
  Machine m;
  auto [fake, settings, dialog] = m.Parts();
  dialog.Ok();
  EXPECT_EQ(fake.audioChanges, 0);
  dialog.OnSampleRateChosen(2);  // 96000
  EXPECT_EQ(settings.sampleRate, 96000u);
  dialog.Ok();
  EXPECT_EQ(fake.audioChanges, 1);
}

// A choice the stream cannot take is said, never dropped without a word; the lists then show
// what runs.
TEST(PreferencesModel, WhatCannotBeAppliedIsSaidAndTheListsShowWhatRuns) {
  // Each case gives the items chosen, what the fake reports running, whether it starts, and the
  // boxes expected from the first Apply.
  const struct {
    const char* name;
    int rateItem, bufferItem;  // -1: not chosen
    AppliedAudio runs;
    bool starts;
    std::vector<std::string> told;
  } cases[] = {
      {"a rate the input cannot run at",
       0,
       -1,
       {true, 48000, 256, ""},
       true,
       {"Audio Settings: The input runs at 48000 Hz: 44100 Hz cannot be used with it."}},
      {"a rate it runs at", 2, -1, {true, 96000, 256, ""}, true, {}},
      {"a buffer the device does not take",
       -1,
       9,
       {true, 48000, 1024, ""},
       true,
       {"Audio Settings: The device takes buffers of 1024 frames: 4096 frames cannot be used "
        "with it."}},
      {"both",
       0,
       9,
       {true, 48000, 1024, ""},
       true,
       {"Audio Settings: The input runs at 48000 Hz: 44100 Hz cannot be used with it.\nThe "
        "device takes buffers of 1024 frames: 4096 frames cannot be used with it."}},
      {"nothing chosen", -1, -1, {true, 48000, 1024, ""}, true, {}},
      {"a stream that could not be opened",
       2,
       -1,
       {false, 0, 0, "RtApiAlsa::probeDeviceOpen: pcm device (hw:1,0) won't open for input."},
       false,
       {"Error: Please check the audio settings: RtApiAlsa::probeDeviceOpen: pcm device (hw:1,0) "
        "won't open for input."}},
      {"a device layer without words",
       -1,
       -1,
       {false, 0, 0, ""},
       false,
       {"Error: Please check the audio settings: the audio stream could not be started."}},
  };
  // A fresh Machine for each case, so the counters and boxes start empty.
  for (const auto& c : cases) {
    Machine m;
    auto [fake, settings, dialog] = m.Parts();
    fake.runs = c.runs;
    fake.starts = c.starts;
    if (c.rateItem >= 0) dialog.OnSampleRateChosen(c.rateItem);
    if (c.bufferItem >= 0) dialog.OnBufferSizeChosen(c.bufferItem);
    dialog.Apply();
    EXPECT_EQ(fake.told, c.told) << c.name;
    // The view can show the rate that runs only when the stream runs.
    if (c.runs.running) {
      EXPECT_EQ(dialog.View().sampleRate.SelectedText(), std::to_string(c.runs.sampleRate))
          << c.name;
    }
    // Said once: the next Apply without a new choice has nothing to say about the rate.
    fake.told.clear();
    dialog.Apply();
    // A stream that fails may be told about again, so that case is not checked.
    if (c.starts) {
      EXPECT_TRUE(fake.told.empty()) << c.name;
    }
  }
}

// changeAudio writes the running 48000 back, so the settings end at 48000 while the box names both
// rates.
TEST(PreferencesModel, OkSaysARateTheInputCannotRunAt) {
  Machine m;
  auto [fake, settings, dialog] = m.Parts();
  dialog.OnSampleRateChosen(0);  // 44100 on an input that runs at 48000
  dialog.Ok();
  EXPECT_EQ(fake.audioChanges, 1);
  EXPECT_EQ(fake.told, std::vector<std::string>{"Audio Settings: The input runs at 48000 Hz: "
                                                "44100 Hz cannot be used with it."});
  EXPECT_EQ(settings.sampleRate, 48000u);
}

// Built directly so that changeDriver can be replaced: the replacement swaps both lists to one
// two-channel device with no source. fake.settings stays null here.
TEST(PreferencesModel, ChoosingAnotherDriverTakesItsFirstDevices) {
  FakeHost fake;
  fake.devices = TwoDevices();
  AppState settings = StudioSettings();
  const AppState active = settings;
  PreferencesHost bound = fake.Bind();
  bound.changeDriver = [&fake] {
    ++fake.driverChanges;
    fake.devices.inputs = {{" hw:Card", 2, 2, {48000}, ""}};
    fake.devices.outputs = {{" hw:Card", 2, 2, {48000}, ""}};
  };
  PreferencesController dialog(settings, active, bound);
  dialog.Open();
  dialog.OnDriverChosen(0);  // the same driver: nothing happens
  EXPECT_EQ(fake.driverChanges, 0);
  // The new driver takes its first devices, and two channels leave "1" as the only starting
  // channel.
  dialog.OnDriverChosen(1);
  EXPECT_EQ(settings.driverType, 1u);
  EXPECT_EQ(settings.inputDevice, " hw:Card");
  EXPECT_EQ(settings.inputSource, "");  // no sound server's source stands for it
  EXPECT_EQ(settings.firstInputChannel, 1u);
  EXPECT_EQ(dialog.View().inputDevice.SelectedText(), " hw:Card");
  EXPECT_EQ(dialog.View().firstInput.items, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace iplug
