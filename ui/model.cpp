/*
 * Derives values from the Model the view refreshes each frame: it turns fields into text or a
 * choice, filters settings rows by the open page, and reads parameters as whole numbers, on which
 * the colour row and the goniometer gain build.
 */
#include "ui/model.h"

#include <algorithm>
#include <cmath>

#include "ui/setting_widgets.h"
#include "ui/settings_text.h"

namespace spectrum_ui {

std::string RemoteStatus::Url() const {
  // An empty address or port 0 gives an empty string, so callers can test for no URL.
  if (address.empty() || port == 0) return {};
  return "http://" + address + ":" + std::to_string(port);
}

const char* Model::AudioIn::OutsideClock() const {
  if (currentClock < 0 || static_cast<size_t>(currentClock) >= clockNames.size()) return nullptr;
  const std::string& name = clockNames[static_cast<size_t>(currentClock)];
  // A clock whose name, through Lower, contains "intern" counts as internal and reads as none; the
  // returned pointer lasts only while clockNames is unchanged.
  if (Lower(name).find("intern") != std::string::npos) return nullptr;
  return name.c_str();
}

bool Model::WidgetShown(size_t row) const {
  const std::vector<WidgetDef>& rows = SettingWidgets();
  if (row >= rows.size()) return false;
  // A module's own page shows the rows WidgetBelongs accepts for it; the global page filters by
  // tab instead.
  if (settingsModule) return WidgetBelongs(rows[row], *settingsModule);
  return rows[row].tab == settingsTab;
}

int ParamInt(const Model& model, int n) {
  if (n < 0 || n >= kNumParams) return 0;
  const double value = model.params[static_cast<size_t>(n)];
  if (!std::isfinite(value)) return 0;
  // Clamping to ±1e9 first keeps lround and the int cast in range; 2.5 reads as 3 and -2.5 as -3.
  return static_cast<int>(std::lround(std::clamp(value, -1e9, 1e9)));
}

std::size_t OpenColourRow(const Model& model) {
  return model.settingsModule ? Index(*model.settingsModule) : 0;
}

float GonioGain(const Model& model) {
  static constexpr float fixed[4] = {0, 1, 2, 4};
  const int zoom = ParamInt(model, kGoniometerZoom);
  // Zoom 0 (Auto) or below uses the view's smoothed gain; 1, 2 and 3 pick 1, 2 and 4, and anything
  // larger clamps to index 3, giving 4.
  if (zoom <= 0) return model.meters.gonioGain;
  return fixed[std::min(zoom, 3)];
}

}  // namespace spectrum_ui
