// The GTK kit's nested loop for the loop contract's tests: GLib's default context, run until
// nothing is pending. The GTK loop runs without a display.

#include <glib.h>

#include "loop_test_support.h"

namespace tavi::loop_test {

void dispatch_pending_native_events() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace tavi::loop_test
