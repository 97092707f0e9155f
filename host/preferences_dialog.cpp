/*
 * Builds the GTK preferences dialog over a PreferencesController and binds the host's device calls
 * into the PreferencesHost callbacks the controller uses. Each combo is recorded as a Binding that
 * pairs the widget with a view field and a controller handler; a user change goes to that handler,
 * then Refresh rewrites every combo from the view, and the refreshing flag keeps the change
 * signals of that rewrite from reaching the controller. OK, Apply and Cancel arrive as dialog
 * responses; OK and Cancel hide the dialog and pass the outcome to the owner's callback. The
 * finished flag and the destroy handler stop callbacks from touching the controller once the
 * dialog is done or its widget is gone.
 */
#include "host/preferences_dialog.h"

#include <cstdio>
#include <utility>

#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "support/kelsarn_health.h"
#include "support/utf8_text.h"

namespace iplug {
namespace {

// The Apply button's response id; it only has to differ from the GTK responses used for OK and
// Cancel.
constexpr int kApplyResponse = 40024;

// Ids the host no longer resolves are skipped, so the result can be shorter than ids and its
// indices need not match the ids' positions. Fields are moved out of the local copy the host
// returned.
std::vector<AudioDeviceChoice> Choices(const IPlugAPPHost& host,
                                       const std::vector<std::uint32_t>& ids) {
  std::vector<AudioDeviceChoice> result;
  for (std::uint32_t id : ids) {
    auto device = host.GetAudioDevice(id);
    if (!device) continue;
    AudioDeviceChoice choice;
    choice.name = std::move(device->name);
    choice.inputChannels = device->inputChannels;
    choice.outputChannels = device->outputChannels;
    choice.sampleRates = std::move(device->sampleRates);
    choice.source = std::move(device->source);
    result.push_back(std::move(choice));
  }
  return result;
}

// The desktop's sound settings, started directly (never through a shell).
bool OpenSoundSettings() {
  // Each row is an argv: program name, an optional argument, then the terminator. The rows are
  // tried in order and the first that starts wins.
  const char* const candidates[][3] = {{"pavucontrol", nullptr, nullptr},
                                       {"gnome-control-center", "sound", nullptr}};
  for (const auto& argv : candidates) {
    gchar* program = g_find_program_in_path(argv[0]);
    if (program == nullptr) continue;
    const char* args[] = {program, argv[1], nullptr};
    // No working directory or environment is given and the child is not waited for, so a crash of
    // the tool never blocks the dialog.
    const gboolean started = g_spawn_async(nullptr, const_cast<gchar**>(args), nullptr,
                                           G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    // Freed whether or not the spawn started; args is not used after this.
    g_free(program);
    if (started) return true;
  }
  return false;
}

// Only checks the same two names in PATH; the button can be enabled yet fail to start a tool.
bool SoundSettingsAvailable() {
  for (const char* name : {"pavucontrol", "gnome-control-center"}) {
    gchar* program = g_find_program_in_path(name);
    g_free(program);
    // After g_free the pointer is only tested for null, never read.
    if (program != nullptr) return true;
  }
  return false;
}

// Returns the frame to pack; grid receives the inner grid that the caller attaches its rows to.
GtkWidget* Group(const char* title, GtkWidget** grid) {
  GtkWidget* frame = gtk_frame_new(title);
  *grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(*grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(*grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(*grid), 10);
  gtk_container_add(GTK_CONTAINER(frame), *grid);
  return frame;
}

}  // namespace

// Audio lists stay empty when the host has no audio; MIDI ports are listed only when both
// directions exist, else hasMidi is false and the port lists stay empty.
PreferencesDevices DevicesOfHost(const IPlugAPPHost& host) {
  PreferencesDevices devices;
  if (host.HasAudio()) {
    devices.inputs = Choices(host, host.inputDevices);
    devices.outputs = Choices(host, host.outputDevices);
  }
  devices.hasMidi = host.midiIn && host.midiOut;
  if (devices.hasMidi) {
    devices.midiInputs = host.midiInputNames;
    devices.midiOutputs = host.midiOutputNames;
  }
  return devices;
}

// Every callback captures host by reference, so the result must not outlive host.
PreferencesHost PreferencesHostOf(IPlugAPPHost& host) {
  PreferencesHost result;
  // Each of these asks the device layer on the main thread: the mark lets the watchdog name a
  // driver that hangs there instead of a silent frozen window.
  result.devices = [&host] {
    kelsarn_health::BusyMark busy("audio device list");
    // The ids are good only for the list they came from: the server may have gained or lost a
    // device since the last probe.
    host.ProbeAudioIO();
    return DevicesOfHost(host);
  };
  result.changeDriver = [&host] {
    kelsarn_health::BusyMark busy("audio driver change");
    host.TryToChangeAudioDriverType();
    host.ProbeAudioIO();
  };
  result.changeAudio = [&host] {
    kelsarn_health::BusyMark busy("audio stream reopen");
    return host.TryToChangeAudio(IPlugAPPHost::kNoteOnly);
  };
  result.applied = [&host] {
    AppliedAudio now;
    // A sound server's stream it has not answered for yet is starting, not failed.
    now.running = host.IsAudioRunning() || host.IsAudioStarting();
    // Zero when nothing runs; ChangeAudio treats zero as unknown and reports no rate or buffer
    // mismatch then.
    now.sampleRate = now.running ? static_cast<std::uint32_t>(host.streamSampleRate) : 0;
    now.bufferFrames = now.running ? host.bufferFrames : 0;
    now.error = host.lastAudioError;
    return now;
  };
  result.tell = [](const std::string& text, const std::string& title) {
    // The result is ignored: a duplicate or overflowing message is dropped without notice.
    PostMessageBox(text, title);
  };
  // Same call as changeAudio; Cancel uses it after it has put the old settings back.
  result.restoreAudio = [&host] {
    kelsarn_health::BusyMark busy("audio stream reopen");
    return host.TryToChangeAudio(IPlugAPPHost::kNoteOnly);
  };
  result.selectMidi = [&host](ERoute route, const std::string& name) {
    host.SelectMIDIDevice(route, name);
  };
  result.updateIni = [&host] { host.UpdateINI(); };
  return result;
}

// The controller works on the host's own settings, so choices take effect in the host state before
// OK; activeSettings is what the controller compares against on OK.
PreferencesDialog::PreferencesDialog(GtkWindow* parent, IPlugAPPHost& host,
                                     std::function<void(bool)> closed)
    : controller(host.settings, host.activeSettings, PreferencesHostOf(host)),
      onClosed(std::move(closed)) {
  // Modal and destroyed with its parent; the buttons are laid out in the order Cancel, Apply, OK.
  widget = gtk_dialog_new_with_buttons(
      "Preferences", parent,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
      GTK_RESPONSE_CANCEL, "_Apply", kApplyResponse, "_OK", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(widget), FALSE);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(widget));
  gtk_box_set_spacing(GTK_BOX(content), 10);
  gtk_container_set_border_width(GTK_CONTAINER(widget), 10);

  GtkWidget* audioGrid = nullptr;
  gtk_box_pack_start(GTK_BOX(content), Group("Audio Device Settings", &audioGrid), FALSE, FALSE, 0);
  GtkGrid* a = GTK_GRID(audioGrid);
  // Rows are added in this order and each AddCombo appends its Binding, which is the order Refresh
  // walks.
  AddCombo(a, 0, "Driver Type", &PreferencesView::driver, &PreferencesController::OnDriverChosen);
  AddCombo(a, 1, "Input Device", &PreferencesView::inputDevice,
           &PreferencesController::OnInputDeviceChosen);
  AddCombo(a, 2, "Output Device", &PreferencesView::outputDevice,
           &PreferencesController::OnOutputDeviceChosen);
  AddCombo(a, 3, "Buffer Size", &PreferencesView::bufferSize,
           &PreferencesController::OnBufferSizeChosen);
  AddCombo(a, 4, "Sampling Rate", &PreferencesView::sampleRate,
           &PreferencesController::OnSampleRateChosen);
  AddCombo(a, 5, "From input", &PreferencesView::firstInput,
           &PreferencesController::OnFirstInputChosen);
  AddCombo(a, 6, "(next)", &PreferencesView::nextInput, &PreferencesController::OnNextInputChosen);
  AddCombo(a, 7, "From output", &PreferencesView::firstOutput,
           &PreferencesController::OnFirstOutputChosen);
  AddCombo(a, 8, "(next)", &PreferencesView::nextOutput,
           &PreferencesController::OnNextOutputChosen);
  GtkWidget* config = gtk_button_new_with_label("Config...");
  // Decided once here; a tool installed while the dialog is open does not enable the button.
  gtk_widget_set_sensitive(config, SoundSettingsAvailable());
  g_signal_connect(config, "clicked", G_CALLBACK(OnConfigClicked), this);
  gtk_grid_attach(a, config, 1, 9, 1, 1);

  GtkWidget* midiGrid = nullptr;
  gtk_box_pack_start(GTK_BOX(content), Group("MIDI Device Settings", &midiGrid), FALSE, FALSE, 0);
  GtkGrid* m = GTK_GRID(midiGrid);
  AddCombo(m, 0, "Input Device", &PreferencesView::midiInput,
           &PreferencesController::OnMidiInputChosen);
  AddCombo(m, 1, "Output Device", &PreferencesView::midiOutput,
           &PreferencesController::OnMidiOutputChosen);
  AddCombo(m, 2, "Input Channel", &PreferencesView::midiInputChannel,
           &PreferencesController::OnMidiInputChannelChosen);
  AddCombo(m, 3, "Output Channel", &PreferencesView::midiOutputChannel,
           &PreferencesController::OnMidiOutputChannelChosen);

  g_signal_connect(widget, "response", G_CALLBACK(OnResponse), this);
  // The main window takes the dialog down with it when it goes first.
  g_signal_connect(widget, "destroy", G_CALLBACK(OnDestroyed), this);
  // Open takes the Cancel snapshot and fills the view before Refresh copies it into the combos and
  // the dialog is shown.
  controller.Open();
  Refresh();
  gtk_widget_show_all(widget);
}

PreferencesDialog::~PreferencesDialog() {
  // Set first so any signal emitted while the widget goes down returns early.
  finished = true;
  if (widget != nullptr) {
    // Handlers are disconnected before the destroy, so OnDestroyed and the combo handlers never
    // run with this half-destroyed object. When the destroy signal came first, widget is already
    // null and nothing is left to do.
    g_signal_handlers_disconnect_by_data(widget, this);
    for (const Binding& b : bindings) g_signal_handlers_disconnect_by_data(b.combo, this);
    gtk_widget_destroy(widget);
  }
}

// model names the view field this combo shows, and chosen the controller handler that receives the
// combo's index.
void PreferencesDialog::AddCombo(GtkGrid* grid, int row, const char* label,
                                 ComboModel PreferencesView::*model,
                                 void (PreferencesController::*chosen)(int)) {
  GtkWidget* text = gtk_label_new(label);
  gtk_widget_set_halign(text, GTK_ALIGN_END);
  GtkWidget* combo = gtk_combo_box_text_new();
  gtk_widget_set_hexpand(combo, TRUE);
  gtk_widget_set_size_request(combo, 260, -1);
  gtk_grid_attach(grid, text, 0, row, 1, 1);
  gtk_grid_attach(grid, combo, 1, row, 1, 1);
  g_signal_connect(combo, "changed", G_CALLBACK(OnComboChanged), this);
  bindings.push_back({combo, model, chosen});
}

// Clearing and refilling a combo emits changed; refreshing makes OnComboChanged ignore those.
// Texts are passed through SanitizeUtf8 before they reach GTK, and a selected of -1 leaves the
// combo blank.
void PreferencesDialog::Refresh() {
  refreshing = true;
  const PreferencesView& view = controller.View();
  for (const Binding& b : bindings) {
    const ComboModel& model = view.*(b.model);
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(b.combo);
    gtk_combo_box_text_remove_all(combo);
    for (const std::string& item : model.items)
      gtk_combo_box_text_append_text(combo, kelsarn_text::SanitizeUtf8(item).c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), model.selected);
  }
  refreshing = false;
}

void PreferencesDialog::OnComboChanged(GtkComboBox* combo, gpointer self) {
  auto* dialog = static_cast<PreferencesDialog*>(self);
  // finished also covers a change arriving after OK or Cancel.
  if (dialog->refreshing || dialog->finished) return;
  const int index = gtk_combo_box_get_active(combo);
  // -1 when the combo was emptied.
  if (index < 0) return;
  for (const Binding& b : dialog->bindings) {
    if (b.combo != GTK_WIDGET(combo)) continue;
    (dialog->controller.*(b.chosen))(index);
    break;
  }
  // Every combo is refreshed, since one handler can rewrite others: a new device refills the
  // channel and rate lists.
  dialog->Refresh();
}

// The widget and its combos are being destroyed by GTK; clearing bindings keeps the destructor
// from disconnecting widgets that are gone.
void PreferencesDialog::OnDestroyed(GtkWidget*, gpointer self) {
  auto* dialog = static_cast<PreferencesDialog*>(self);
  dialog->finished = true;
  dialog->widget = nullptr;
  dialog->bindings.clear();
}

// Whether a tool started is not shown to the user.
void PreferencesDialog::OnConfigClicked(GtkButton*, gpointer) { OpenSoundSettings(); }

// Any response but Apply or OK, closing the window included, is taken as Cancel.
void PreferencesDialog::OnResponse(GtkDialog*, int response, gpointer self) {
  auto* dialog = static_cast<PreferencesDialog*>(self);
  if (dialog->finished) return;
  if (response == kApplyResponse) {
    // Apply leaves the dialog open and only re-shows the view.
    dialog->controller.Apply();
    dialog->Refresh();
    return;
  }
  if (response == GTK_RESPONSE_OK) {
    dialog->controller.Ok();
    dialog->Finish(true);
    return;
  }
  dialog->controller.Cancel();
  dialog->Finish(false);
}

void PreferencesDialog::Finish(bool ok) {
  finished = true;
  // Hidden, not destroyed: the destructor destroys the widget.
  gtk_widget_hide(widget);
  // The owner may delete this object from the callback.
  auto closed = std::move(onClosed);
  if (closed) closed(ok);
}

}  // namespace iplug
