#include <signal.h>

#include <string>
#include <vector>

#include "platform/entry.h"

int main(int argc, char** argv) {
    // Output whose reader has gone is dropped, not fatal: a write to a closed pipe fails with
    // EPIPE instead of killing the process. Children get the default disposition back.
    ::signal(SIGPIPE, SIG_IGN);
    return tavi::run_client(std::vector<std::string>(argv, argv + argc));
}
