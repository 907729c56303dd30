// The client's real single-instance service, alone: it publishes instance.txt in the data
// folder, prints "ready" and then one line for every ShowWindow a hand-over posts:
// "ShowWindow <link>" or "ShowWindow (none)". Runs until it is killed.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kits/app_event.h"
#include "app/single_instance.h"
#include "platform/console.h"
#include "platform/entry.h"

namespace tavi {
namespace {

class PrintingProxy final : public EventLoopProxy {
public:
    void post_app_event(AppEvent event) override {
        if (const auto* show = std::get_if<ShowWindow>(&event)) {
            platform::write_stdout("ShowWindow " + show->link.value_or("(none)") + "\n");
        } else {
            platform::write_stdout("other event " + std::to_string(event.index()) + "\n");
        }
    }
};

}  // namespace

int run_client(std::vector<std::string>) {
    if (!start_single_instance_service(std::make_shared<PrintingProxy>())) {
        platform::write_stdout("service did not start\n");
        return 1;
    }
    platform::write_stdout("ready\n");
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace tavi
