#pragma once
// The preferences dialog "Preferences": audio driver, devices, buffer size, rate and channel
// pair, MIDI ports and channels. A modal GTK dialog that mirrors PreferencesController; it does
// not run a nested main loop, so the program can still close in an orderly way while it is
// open. Main thread.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "host/preferences_model.h"

namespace iplug {

class IPlugAPPHost;

// The devices and ports the host lists now, with their channel counts and rates.
PreferencesDevices DevicesOfHost(const IPlugAPPHost& host);

// What the dialog asks of the host, bound to the host object.
PreferencesHost PreferencesHostOf(IPlugAPPHost& host);

class PreferencesDialog {
 public:
  // closed(true) after OK, closed(false) after Cancel or when the dialog is closed otherwise.
  PreferencesDialog(GtkWindow* parent, IPlugAPPHost& host, std::function<void(bool)> closed);
  ~PreferencesDialog();
  PreferencesDialog(const PreferencesDialog&) = delete;
  PreferencesDialog& operator=(const PreferencesDialog&) = delete;

  GtkWidget* Widget() const { return widget; }
  const PreferencesController& Controller() const { return controller; }

 private:
  struct Binding {
    GtkWidget* combo = nullptr;
    ComboModel PreferencesView::*model = nullptr;
    void (PreferencesController::*chosen)(int) = nullptr;
  };

  static void OnComboChanged(GtkComboBox* combo, gpointer self);
  static void OnResponse(GtkDialog* dialog, int response, gpointer self);
  static void OnConfigClicked(GtkButton* button, gpointer self);
  static void OnDestroyed(GtkWidget* widget, gpointer self);
  void AddCombo(GtkGrid* grid, int row, const char* label, ComboModel PreferencesView::*model,
                void (PreferencesController::*chosen)(int));
  // Copies the model into every combo without reacting to the changes this makes.
  void Refresh();
  void Finish(bool ok);

  PreferencesController controller;
  std::function<void(bool)> onClosed;
  GtkWidget* widget = nullptr;
  std::vector<Binding> bindings;
  bool refreshing = false;
  bool finished = false;
};

}  // namespace iplug
