// The desktop through GTK 3 and GIO: GTK's folder chooser (which goes through
// the desktop portal where the desktop uses one) and the handler the desktop
// has set for folders.
//
// Built as a module of its own that the program loads only when a display is
// named (desktop_loader.cpp), so that a run answered through a pipe or on a
// terminal does not pay for loading the toolkit.
//
// "A desktop is there" means one thing for both calls: the environment names
// a display and it can be opened. Without one, no dialog is shown (the caller
// asks on the terminal) and no file manager is started, since it would have
// nowhere to show.
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <string>

namespace bookcull {
namespace {

// Connects to the display once; later calls give the same answer. The
// module is loaded only when the environment names a display.
GdkDisplay* desktop_display() {
  static GdkDisplay* const display = gtk_init_check(nullptr, nullptr) ? gdk_display_get_default() : nullptr;
  return display;
}

// Handles what GTK still has queued and waits until the display has done
// all that was asked of it, so that a closed window is really gone.
void settle(GdkDisplay* display) {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  gdk_display_sync(display);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace

bool pick_folder(std::string& answer) {
  GdkDisplay* const display = desktop_display();
  if (display == nullptr) return false;

  // The toolkit's defaults: no title, no parent, no start folder, its own
  // button labels.
  GtkFileChooserNative* const dialog =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  answer.clear();
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The path as the file system spells it, not a name made for display.
    // A folder without a local path (local-only is the default) counts as
    // no answer.
    if (gchar* const path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      answer = path;
      g_free(path);
    }
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  settle(display);
  return true;
}

void open_folder(const std::string& path) {
  GdkDisplay* const display = desktop_display();
  if (display == nullptr) return;

  // GLib's own conversion escapes blanks, '#', '%' and every byte outside
  // ASCII, so the handler gets back exactly this folder.
  gchar* const uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  // The handler the desktop has set for this folder; without one, nothing
  // opens, which is no concern of the run.
  GFile* const folder = g_file_new_for_uri(uri);
  GAppInfo* const handler = g_file_query_default_handler(folder, nullptr, nullptr);
  g_object_unref(folder);
  if (handler == nullptr) {
    g_free(uri);
    return;
  }
  // The display's launch context passes the display on and lets the desktop
  // raise the new window.
  GdkAppLaunchContext* const context = gdk_display_get_app_launch_context(display);
  GList uris{};
  uris.data = uri;

  if (G_IS_DESKTOP_APP_INFO(handler) &&
      !g_desktop_app_info_get_boolean(G_DESKTOP_APP_INFO(handler), "DBusActivatable")) {
    // A handler that is started as a program gets a session of its own.
    // Started from a menu, this program runs in a terminal that closes when
    // it ends, and the kernel then hangs up on the terminal's foreground
    // process group, which a plain child would still belong to.
    g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(handler), &uris, G_APP_LAUNCH_CONTEXT(context), G_SPAWN_SEARCH_PATH,
        [](gpointer) { setsid(); }, nullptr, nullptr, nullptr, nullptr);
  } else {
    // A file manager that the desktop starts through D-Bus (GNOME's is) gets
    // the folder in a request that the bus drops if the program has already
    // ended when the file manager is up to take it. So the hand-over is
    // waited for, never longer than kHandOver. Nothing waits for the window.
    constexpr guint kHandOver = 15;  // seconds
    struct hand_over {
      GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
      guint limit = 0;
    } state;
    g_app_info_launch_uris_async(
        handler, &uris, G_APP_LAUNCH_CONTEXT(context), nullptr,
        [](GObject* app, GAsyncResult* result, gpointer loop) {
          g_app_info_launch_uris_finish(G_APP_INFO(app), result, nullptr);
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          g_main_loop_unref(static_cast<GMainLoop*>(loop));
        },
        g_main_loop_ref(state.loop));
    state.limit = g_timeout_add_seconds(
        kHandOver,
        [](gpointer data) {
          auto* const waiting = static_cast<hand_over*>(data);
          waiting->limit = 0;
          g_main_loop_quit(waiting->loop);
          return G_SOURCE_REMOVE;
        },
        &state);
    g_main_loop_run(state.loop);
    if (state.limit != 0) g_source_remove(state.limit);
    g_main_loop_unref(state.loop);
  }
  g_object_unref(context);
  g_object_unref(handler);
  g_free(uri);
  // What the launch told the display must reach it before the program ends.
  gdk_display_flush(display);
}

}  // namespace bookcull

// The module's entry points, looked up by name when it is loaded.
extern "C" __attribute__((visibility("default"))) bool bookcull_gtk_pick_folder(std::string* answer) {
  return bookcull::pick_folder(*answer);
}

extern "C" __attribute__((visibility("default"))) void bookcull_gtk_open_folder(const std::string* path) {
  bookcull::open_folder(*path);
}
