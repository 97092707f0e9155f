#pragma once
// Menus as data: a template of submenus and items becomes a GMenu model (for a menu bar) and
// one application action per command, with its keyboard accelerator registered on the
// application. Every item reports its command id through one callback. Main thread.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace window {

struct MenuItem {
  std::string label;  // with a GTK mnemonic ("_Quit"); empty for a separator
  int command = 0;    // 0 for a separator
  std::string accel;  // GTK accelerator ("<Primary><Shift>s"), may be empty
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

using MenuTemplate = std::vector<Submenu>;

// "app.command-<id>": the detailed action name of a command.
std::string CommandActionName(int command);

// The menu bar model of the template; separators split an item list into sections. The caller
// owns the result (g_object_unref).
GMenuModel* BuildMenuModel(const MenuTemplate& menus);

// Adds one action per command to the application and registers each item's accelerator; an
// activated action calls onCommand with its id.
void InstallMenuCommands(GtkApplication* app, const MenuTemplate& menus,
                         std::function<void(int)> onCommand);

// Enables or disables a command's action (its menu item and accelerator follow).
void SetCommandEnabled(GtkApplication* app, int command, bool enabled);

// The accelerators registered for a command.
std::vector<std::string> CommandAccels(GtkApplication* app, int command);

}  // namespace window
