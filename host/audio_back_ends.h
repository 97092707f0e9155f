#pragma once
// The audio back ends the host drives and what sets them apart, one row each: the sound server
// through a connection of the host's own, ALSA and JACK through the audio library. Everything
// that differs between them is a column here, so that a back end's ways are read in one place.

#include <rtaudio/RtAudio.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/iplug_app_host.h"

namespace iplug {

struct AudioBackEnd {
  EAudioDriver driver;  // settings.ini's driver type
  const char* name;     // as the preferences list it
  // The audio library's back end; none for the sound server, which the host's own connection
  // serves (PipeWire desktops included).
  std::optional<RtAudio::Api> api;
  // The stream goes on running when the client it records goes away (JACK): nothing tells but
  // the listing, so the host looks at it itself.
  bool watchesInputListing;
  // The library may close the stream from a thread of its own when the server's shutdown notice
  // arrives (JACK); two closes of one client at once deadlock inside the server's library, so a
  // close waits for that thread first.
  bool closesStreamItself;
  // The library opens a device by its position in a listing that it reads once more while
  // opening, and that other clients change meanwhile, and connects the ports whose names merely
  // contain the device's (JACK): the server is asked what the stream was connected to before it
  // is measured, and a stream connected to anything but the input is opened again.
  bool checksConnections;
};

// In the order of the driver types, which the preferences' driver list follows.
inline constexpr AudioBackEnd kAudioBackEnds[] = {
    {kDriverPulseAudio, "PulseAudio", std::nullopt, false, false, false},
    {kDriverAlsa, "ALSA", RtAudio::LINUX_ALSA, false, false, false},
    {kDriverJack, "JACK", RtAudio::UNIX_JACK, true, true, true},
};

constexpr bool RowsFollowDriverTypes() {
  for (std::size_t i = 0; i < std::size(kAudioBackEnds); ++i)
    if (kAudioBackEnds[i].driver != i) return false;
  return true;
}
static_assert(RowsFollowDriverTypes(), "row i of the back ends is driver type i");

// The row of a driver type of settings.ini; none for a type no back end has.
inline const AudioBackEnd* BackEndOfDriver(std::uint32_t driverType) {
  return driverType < std::size(kAudioBackEnds) ? &kAudioBackEnds[driverType] : nullptr;
}

// The row of the audio library's back end in use; none for one the host does not drive.
inline const AudioBackEnd* BackEndOfApi(RtAudio::Api api) {
  for (const AudioBackEnd& backEnd : kAudioBackEnds)
    if (backEnd.api == api) return &backEnd;
  return nullptr;
}

}  // namespace iplug
