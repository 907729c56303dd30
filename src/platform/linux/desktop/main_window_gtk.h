#pragma once
// What the GTK window kit shares with the other desktop kits of this backend.

#include <gtk/gtk.h>

#include "kits/window_kit.h"

namespace tavi::platform {

// The GTK toplevel behind a main window made by this backend's event loop; nullptr for any other
// MainWindow. The window keeps ownership. Main thread only.
GtkWindow* gtk_window_of(MainWindow& window);

}  // namespace tavi::platform
