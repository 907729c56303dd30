#pragma once
// A process runner that runs nothing: it records every run as "program arg|arg|..." and answers
// each program with the output given for its first argument.

#include <map>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tavi {

struct RecordingProcessRunner {
    std::vector<std::string> runs;
    std::map<std::string, std::string> output_of;  // by the first argument: "query", "add", ...

    platform::ProcessRunner runner() {
        return [this](const std::string& program,
                      const std::vector<std::string>& arguments) -> Result<platform::ProcessOutput> {
            std::string line = program;
            for (size_t i = 0; i < arguments.size(); ++i) line += (i == 0 ? " " : "|") + arguments[i];
            runs.push_back(line);
            return platform::ProcessOutput{0, output_of[arguments.empty() ? "" : arguments[0]], ""};
        };
    }
};

}  // namespace tavi
