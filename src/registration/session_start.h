#pragma once
// Starting this executable with the user's session, hidden in the tray (platform/start_at_login.h),
// for the page's getStartAtLogin and setStartAtLogin. Each call runs the store's tools and waits.

namespace tavi {

bool starts_at_login();

// The state afterwards: false, with nothing changed, when the entry cannot be written.
bool set_start_at_login(bool on);

// At start: an entry left naming this copy's former, now missing, path is pointed here.
void correct_start_at_login();

}  // namespace tavi
