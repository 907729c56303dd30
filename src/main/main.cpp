// The start-up sequence: the one composition root of the client.

#include <string>
#include <vector>

#include "common/version.h"
#include "platform/console.h"
#include "platform/entry.h"

namespace tavi {

int run_client(std::vector<std::string> arguments) {
    for (const auto& argument : arguments) {
        if (argument == "--version" || argument == "-V") {
            platform::write_stdout("tavi " + std::string(APP_VERSION) + "\n");
            return 0;
        }
    }
    return 0;
}

}  // namespace tavi
