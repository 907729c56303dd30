#include <condition_variable>
#include <mutex>

#include "platform/process.h"
#include "platform/thread.h"
#include "registration/scheme_registration.h"
#include "registration/session_start.h"

namespace tavi {
namespace {

// Whether a registration thread is still at work, and whether it may write yet. One per process.
struct RegistrationWork {
    std::mutex mutex;
    std::condition_variable finished;
    std::condition_variable may_write_now;
    bool running = false;
    bool may_write = false;
};

// Never destroyed: the thread may still be leaving its last lock when the process ends.
RegistrationWork& work() {
    static RegistrationWork* const shared = new RegistrationWork;
    return *shared;
}

}  // namespace

void start_url_scheme_registration() {
    {
        std::lock_guard lock(work().mutex);
        work().running = true;
    }
    spawn_detached_thread([] {
        register_url_scheme(platform::system_process_runner(), [] {
            std::unique_lock lock(work().mutex);
            work().may_write_now.wait_for(lock, FIRST_FRAME_WAIT_LIMIT, [] { return work().may_write; });
        });
        // The same kind of per-user entry, mended on the same thread: a moved copy's login start.
        correct_start_at_login();
        std::lock_guard lock(work().mutex);
        work().running = false;
        work().finished.notify_all();
    });
}

void url_scheme_first_frame_shown() {
    std::lock_guard lock(work().mutex);
    work().may_write = true;
    work().may_write_now.notify_all();
}

void finish_url_scheme_registration() {
    url_scheme_first_frame_shown();
    std::unique_lock lock(work().mutex);
    work().finished.wait(lock, [] { return !work().running; });
}

}  // namespace tavi
