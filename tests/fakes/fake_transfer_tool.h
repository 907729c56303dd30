#pragma once
// A stand-in for the transfer tool behind UpdaterEnv::run_transfer_tool. It answers each run
// from a table keyed by the URL without its query: a body (written to the "-o" file when one is
// named, else given as standard output), a failure exit with a standard-error text, or a start
// that fails. Unknown URLs fail like curl does for a 404. A body past the run's output limit is
// cut there and the run reports the limit reached, as a tool ended at that point would. Every
// run is recorded. Thread-safe.

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/files.h"
#include "platform/process.h"
#include "updater/updater_env.h"

namespace tavi {

class FakeTransferTool {
public:
    struct Reply {
        std::optional<std::string> launch_error;  // the tool cannot be started
        int exit_code = 0;
        std::string body;
        std::string err;
    };

    static Reply serves(std::string body) { return Reply{std::nullopt, 0, std::move(body), ""}; }
    static Reply fails(int exit_code, std::string err) { return Reply{std::nullopt, exit_code, "", std::move(err)}; }
    static Reply cannot_start(std::string error) { return Reply{std::move(error), 0, "", ""}; }

    void on(const std::string& url, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[url] = std::move(reply);
    }

    // Every run's arguments, in order.
    std::vector<std::vector<std::string>> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

    // The URL (last argument) of every run, in order.
    std::vector<std::string> urls() const {
        std::vector<std::string> out;
        for (const auto& arguments : runs()) out.push_back(arguments.empty() ? "" : arguments.back());
        return out;
    }

    // The output limit of every run, in order.
    std::vector<platform::OutputLimit> limits() const {
        std::lock_guard lock(mutex_);
        return limits_;
    }

    TransferRunner runner() {
        return [this](const std::vector<std::string>& arguments, const platform::OutputLimit& limit) {
            return run(arguments, limit);
        };
    }

private:
    // The exit status of a tool ended by the client.
    static constexpr int ENDED = 137;

    Result<platform::ProcessOutput> run(const std::vector<std::string>& arguments, const platform::OutputLimit& limit) {
        std::lock_guard lock(mutex_);
        runs_.push_back(arguments);
        limits_.push_back(limit);
        const std::string url = arguments.empty() ? "" : arguments.back();
        const auto found = replies_.find(url.substr(0, url.find('?')));
        const Reply reply = found != replies_.end() ? found->second
                                                    : fails(22, "curl: (22) The requested URL returned error: 404");
        if (reply.launch_error) return failure(*reply.launch_error);
        platform::ProcessOutput output{reply.exit_code, "", reply.err};
        if (reply.exit_code == 0) {
            std::string body = reply.body;
            if (body.size() > limit.max_bytes) {
                body.resize(limit.max_bytes + 1);  // what was written by the time the size was seen
                output.exit_code = ENDED;
                output.limit_reached = true;
            }
            const std::optional<std::string> dest = destination(arguments);
            if (dest) {
                (void)platform::write_file(*dest, body);
            } else {
                output.out = body.substr(0, std::min<size_t>(body.size(), limit.max_bytes));
            }
        }
        return output;
    }

    static std::optional<std::string> destination(const std::vector<std::string>& arguments) {
        for (size_t i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] == "-o") return arguments[i + 1];
        }
        return std::nullopt;
    }

    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::vector<std::string>> runs_;
    std::vector<platform::OutputLimit> limits_;
};

}  // namespace tavi
