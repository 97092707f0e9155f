/*
 * Tests AppState's text form: WriteAppState renders an ini file with [audio] and [midi] sections
 * and ReadAppState reads one back, taking defaults for missing, malformed or out-of-range values.
 * Most cases write a state and read it back, or read a small file built by AudioWith, then compare
 * fields. Also pinned: exact key order, keeping unknown keys when existing text is passed to
 * WriteAppState, cutting long names on character boundaries, keeping names valid UTF-8, and the
 * audio-only and MIDI-only comparisons.
 */
#include "host/app_state.h"

#include <gtest/gtest.h>

#include <string>

#include "support/utf8_text.h"

namespace {

using iplug::AppState;
using iplug::ReadAppState;
using iplug::WriteAppState;

// One [audio] key plus a [midi] section with both ports off, so a test sees the effect of that
// single key.
std::string AudioWith(const std::string& key, const std::string& value) {
  return "[audio]\n" + key + "=" + value + "\n[midi]\nindev=off\noutdev=off\n";
}

TEST(AppState, FileWithEveryKeyReadsBackTheSameSettings) {
  AppState state;
  state.inputDevice = "HDA Intel PCH,0";
  // The leading blank must survive the round trip, so names are not trimmed.
  state.outputDevice = " Maker name";
  state.midiInputPort = "virtual input";
  state.driverType = 1;
  state.sampleRate = 96000;
  state.bufferSize = 128;
  state.midiInputChannel = 16;
  state.firstInputChannel = 7;
  state.secondInputChannel = 8;
  EXPECT_EQ(ReadAppState(WriteAppState(state)), state);
}

TEST(AppState, KeysAreWrittenInTheirOrder) {
  // Pins the default text: key order, empty device names, a blank line before [midi], and both
  // ports written as off.
  EXPECT_EQ(WriteAppState(AppState()),
            "[audio]\ndriver=0\nindev=\noutdev=\nin1=1\nin2=2\n"
            "out1=1\nout2=2\nbuffer=512\nsr=44100\ninsource=\n\n[midi]\nindev=off\noutdev=off\ninchan=0\n"
            "outchan=0\n");
}

TEST(AppState, TheServersSourceNameIsKeptBesideTheDescription) {
  AppState state;
  state.inputDevice = "Monitor of Built-in Audio Analog Stereo";
  state.inputSource = "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor";
  const AppState read = ReadAppState(WriteAppState(state));
  EXPECT_EQ(read.inputDevice, state.inputDevice);
  EXPECT_EQ(read.inputSource, state.inputSource);
  // A file of an older version names its input by the description alone.
  EXPECT_EQ(ReadAppState("[audio]\nindev=Mic\n").inputSource, "");
  // A server's names are longer than a description may be: kept whole, or, when no source could
  // have such a name, dropped rather than cut into a name of another source.
  const std::string longName(iplug::kMaxSourceName, 'n');
  EXPECT_EQ(ReadAppState(AudioWith("insource", longName)).inputSource, longName);
  EXPECT_EQ(ReadAppState(AudioWith("insource", longName + "n")).inputSource, "");
}

TEST(AppState, KeysOfOtherVersionsSurviveTheRewrite) {
  // The second argument is the current file text; its unknown key and whole unknown section must
  // reappear.
  const std::string text = WriteAppState(AppState(), "[audio]\nlatency=3\n[window]\nx=10\n");
  EXPECT_NE(text.find("latency=3"), std::string::npos);
  EXPECT_NE(text.find("[window]\nx=10"), std::string::npos);
}

TEST(AppState, MissingMidiSectionGivesNoInputAndNoOutput) {
  const AppState state = ReadAppState("[audio]\nindev=Mic\n");
  EXPECT_EQ(state.inputDevice, "Mic");
  // Without a [midi] section the ports read as "no input" and "no output" and the channel as 0.
  EXPECT_EQ(state.midiInputPort, "no input");
  EXPECT_EQ(state.midiOutputPort, "no output");
  EXPECT_EQ(state.midiInputChannel, 0u);
}

TEST(AppState, MissingKeysTakeTheirDefaults) {
  const AppState state = ReadAppState("");
  const AppState defaults;
  EXPECT_EQ(state.inputDevice, defaults.inputDevice);
  EXPECT_EQ(state.outputDevice, defaults.outputDevice);
  // Empty text yields 44100 Hz, 512 frames and input channels 1 and 2.
  EXPECT_EQ(state.sampleRate, 44100u);
  EXPECT_EQ(state.bufferSize, 512u);
  EXPECT_EQ(state.firstInputChannel, 1u);
  EXPECT_EQ(state.secondInputChannel, 2u);
}

TEST(AppState, NumbersAreValidated) {
  const struct {
    const char* key;
    const char* value;
    // A pointer to member lets one loop check a different field per row.
    std::uint32_t AppState::*field;
    std::uint32_t expected;
  } cases[] = {
      {"buffer", "0", &AppState::bufferSize, 512},
      {"buffer", "1", &AppState::bufferSize, 512},
      {"buffer", "100", &AppState::bufferSize, 512},
      {"buffer", "-64", &AppState::bufferSize, 512},
      {"buffer", "64abc", &AppState::bufferSize, 512},
      {"buffer", "99999999999999", &AppState::bufferSize, 512},
      {"buffer", "32", &AppState::bufferSize, 32},
      {"buffer", "96", &AppState::bufferSize, 96},
      {"buffer", "8192", &AppState::bufferSize, 8192},
      {"sr", "0", &AppState::sampleRate, 44100},
      {"sr", "7999", &AppState::sampleRate, 44100},
      {"sr", "384001", &AppState::sampleRate, 44100},
      {"sr", "48000.5", &AppState::sampleRate, 44100},
      {"sr", "8000", &AppState::sampleRate, 8000},
      {"sr", "384000", &AppState::sampleRate, 384000},
      {"sr", "48000", &AppState::sampleRate, 48000},
      {"in1", "0", &AppState::firstInputChannel, 1},
      {"in2", "0", &AppState::secondInputChannel, 2},
      {"out1", "0", &AppState::firstOutputChannel, 1},
      {"out2", "x", &AppState::secondOutputChannel, 2},
      {"in1", "7", &AppState::firstInputChannel, 7},
      {"driver", "garbage", &AppState::driverType, 0},
      {"driver", "2", &AppState::driverType, 2},
  };
  // 96 is accepted but 100 refused, so a buffer size must be one of a set, not just in a range;
  // signs, trailing text and overflow fall back to 512. Rates must be whole numbers from 8000 to
  // 384000, and a zero or unreadable channel takes that field's default.
  for (const auto& c : cases) {
    const AppState state = ReadAppState(AudioWith(c.key, c.value));
    EXPECT_EQ(state.*(c.field), c.expected) << c.key << "=" << c.value;
  }
  // inchan=17 falls back to 0 while outchan=16 is kept, so 16 is the highest MIDI channel.
  EXPECT_EQ(ReadAppState("[midi]\ninchan=17\noutchan=16\n").midiInputChannel, 0u);
  EXPECT_EQ(ReadAppState("[midi]\ninchan=17\noutchan=16\n").midiOutputChannel, 16u);
}

TEST(AppState, LongNameIsCutTo99BytesOnACharacterBoundary) {
  const std::string ascii(120, 'a');
  // 120 ASCII bytes are cut to the first 99.
  EXPECT_EQ(ReadAppState(AudioWith("indev", ascii)).inputDevice, ascii.substr(0, 99));

  std::string umlauts;
  for (int i = 0; i < 60; ++i) umlauts += "\xC3\xA4";  // 120 bytes of 'ä'
  const std::string cut = ReadAppState(AudioWith("indev", umlauts)).inputDevice;
  // Each ä is two bytes, so byte 99 would split the 50th; the cut backs off to 98 bytes, 49 whole
  // characters.
  EXPECT_EQ(cut.size(), 98u);
  EXPECT_TRUE(kelsarn_text::IsValidUtf8(cut));
  EXPECT_EQ(cut, umlauts.substr(0, 98));
}

TEST(AppState, InvalidBytesInANameNeverComeThrough) {
  // 0xFF and 0xFE cannot appear in UTF-8; only validity and the "Mic" prefix are required, not
  // what replaces them.
  const AppState state = ReadAppState(AudioWith("indev", "Mic\xff\xfe"));
  EXPECT_TRUE(kelsarn_text::IsValidUtf8(state.inputDevice));
  EXPECT_EQ(state.inputDevice.substr(0, 3), "Mic");
}

TEST(AppState, PartialComparisonsLookOnlyAtTheirFields) {
  AppState a, b;
  b.midiInputPort = "virtual input";
  // A differing MIDI port leaves audio equal; a differing output channel flips it, while
  // operator== sees either difference.
  EXPECT_TRUE(iplug::AudioSettingsInStateAreEqual(a, b));
  EXPECT_FALSE(iplug::MIDISettingsInStateAreEqual(a, b));
  b = a;
  b.secondOutputChannel = 5;
  EXPECT_FALSE(iplug::AudioSettingsInStateAreEqual(a, b));
  EXPECT_TRUE(iplug::MIDISettingsInStateAreEqual(a, b));
  EXPECT_FALSE(a == b);
}

}  // namespace
