/*
 * Defines both version strings from the build's version macro.
 */
#include "ui/version.h"

namespace spectrum_ui {

const char kVersionText[] = QUELMORA_VERSION;
// Adjacent string literals join at compile time, so the label is "v" followed by the same text as
// kVersionText.
const char kVersionLabel[] = "v" QUELMORA_VERSION;

}  // namespace spectrum_ui
