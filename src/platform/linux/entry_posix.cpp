#include <string>
#include <vector>

#include "platform/entry.h"

int main(int argc, char** argv) {
    return tavi::run_client(std::vector<std::string>(argv, argv + argc));
}
