// The trash through GIO: the freedesktop.org trash that file managers show
// and restore from. A file on the home folder's volume goes to the home
// trash ($XDG_DATA_HOME/Trash), one on another volume to the trash folder at
// the top of that volume (.Trash/<uid> or .Trash-<uid>); each with an info
// file that records where it was. Where no trash can be made, GIO moves
// nothing and reports the failure; it never deletes instead.
//
// Built as a module of its own, linking GIO and nothing of the toolkit, that
// the program loads only when it is asked to use the trash (trash_loader.cpp).
// It needs no display and no session bus: trashing a local file is a rename
// and a small file written beside it.
#include <gio/gio.h>
#include <sys/stat.h>

// The module's entry point, looked up by name when it is loaded: 1 when the
// file at `path` (a link itself, never a folder) is now in a trash, 0 when
// it stayed where it was.
extern "C" __attribute__((visibility("default"))) int bookcull_trash_file(const char* path) {
  struct stat own;
  if (lstat(path, &own) != 0 || S_ISDIR(own.st_mode)) return 0;
  GFile* const file = g_file_new_for_path(path);
  const gboolean moved = g_file_trash(file, nullptr, nullptr);
  g_object_unref(file);
  return moved ? 1 : 0;
}
