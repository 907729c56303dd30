#include <condition_variable>
#include <mutex>

#include "app/scheme_registration.h"
#include "app/start_at_login.h"
#include "platform/thread.h"

namespace tavi {
namespace {

// Whether a registration thread is still at work. One per process.
struct RegistrationWork {
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false;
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
        register_url_scheme();
        // The same kind of per-user entry, mended on the same thread: a moved copy's login start.
        correct_start_at_login();
        std::lock_guard lock(work().mutex);
        work().running = false;
        work().finished.notify_all();
    });
}

void finish_url_scheme_registration() {
    std::unique_lock lock(work().mutex);
    work().finished.wait(lock, [] { return !work().running; });
}

}  // namespace tavi
