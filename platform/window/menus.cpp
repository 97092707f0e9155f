/*
 * Turns a MenuTemplate into a GMenu model and into application actions named "command-<id>", so
 * that a menu item's "app.command-<id>" reaches the callback. BuildMenuModel only refers to
 * actions by name, and InstallMenuCommands creates them, so both need the same template for each
 * item to have its action. SetCommandEnabled and CommandAccels find an action again under the same
 * name.
 */
#include "platform/window/menus.h"

#include <memory>
#include <utility>

namespace window {
namespace {

std::string ActionName(int command) { return "command-" + std::to_string(command); }

// A heap copy of the callback and the id for one action. The signal connection owns it, and
// FreeHandler deletes it when the connection goes away.
struct CommandHandler {
  std::function<void(int)> onCommand;
  int command = 0;
};

void OnActivateAction(GSimpleAction*, GVariant*, gpointer data) {
  auto* handler = static_cast<CommandHandler*>(data);
  if (handler->onCommand) handler->onCommand(handler->command);
}

void FreeHandler(gpointer data, GClosure*) { delete static_cast<CommandHandler*>(data); }

}  // namespace

// The "app." prefix matches actions added to the application's own action map.
std::string CommandActionName(int command) { return "app." + ActionName(command); }

GMenuModel* BuildMenuModel(const MenuTemplate& menus) {
  GMenu* bar = g_menu_new();
  for (const Submenu& submenu : menus) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    for (const MenuItem& item : submenu.items) {
      // An item with a command but no label also counts as a separator. A separator closes the
      // current section only when it has items, so leading or repeated separators never add an
      // empty section.
      if (item.command == 0 || item.label.empty()) {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
          g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
          g_object_unref(section);
          section = g_menu_new();
        }
        continue;
      }
      GMenuItem* entry = g_menu_item_new(item.label.c_str(), CommandActionName(item.command).c_str());
      if (!item.accel.empty())
        g_menu_item_set_attribute(entry, "accel", "s", item.accel.c_str());
      g_menu_append_item(section, entry);
      // The menu keeps its own reference or copy of what is appended, so the local reference is
      // released here and below.
      g_object_unref(entry);
    }
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    g_menu_append_submenu(bar, submenu.title.c_str(), G_MENU_MODEL(menu));
    g_object_unref(menu);
  }
  return G_MENU_MODEL(bar);
}

void InstallMenuCommands(GtkApplication* app, const MenuTemplate& menus,
                         std::function<void(int)> onCommand) {
  if (app == nullptr) return;
  for (const Submenu& submenu : menus) {
    for (const MenuItem& item : submenu.items) {
      // Only items with command 0 are skipped. A command listed twice adds a second action under
      // the same name, which replaces the first one in the map.
      if (item.command == 0) continue;
      const std::string name = ActionName(item.command);
      GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
      auto* handler = new CommandHandler{onCommand, item.command};
      g_signal_connect_data(action, "activate", G_CALLBACK(OnActivateAction), handler,
                            FreeHandler, GConnectFlags{});
      g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
      // The action map now holds its own reference.
      g_object_unref(action);
      if (!item.accel.empty()) {
        // GTK expects a NULL-terminated list of accelerators.
        const char* accels[] = {item.accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(app, CommandActionName(item.command).c_str(),
                                              accels);
      }
    }
  }
}

void SetCommandEnabled(GtkApplication* app, int command, bool enabled) {
  if (app == nullptr) return;
  // The action map is looked up by the bare name, without the "app." prefix.
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app), ActionName(command).c_str());
  if (action != nullptr && G_IS_SIMPLE_ACTION(action))
    g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
}

std::vector<std::string> CommandAccels(GtkApplication* app, int command) {
  std::vector<std::string> result;
  if (app == nullptr) return result;
  gchar** accels =
      gtk_application_get_accels_for_action(app, CommandActionName(command).c_str());
  // GTK may return NULL; the loop and g_strfreev both accept that.
  for (gchar** a = accels; a != nullptr && *a != nullptr; ++a) result.emplace_back(*a);
  g_strfreev(accels);
  return result;
}

}  // namespace window
