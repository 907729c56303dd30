#pragma once
// A stand-in for the transfer tool behind UpdaterEnv::run_transfer_tool. It answers each run
// from a table keyed by the URL without its query: a body (written to the "-o" file when one is
// named, else given as standard output), a failure exit with a standard-error text, or a start
// that fails. Unknown URLs fail like curl does for a 404. A body past the run's output limit is
// cut there and the run reports the limit reached, as a tool ended at that point would. A run
// with "-w FORMAT" fetches every URL among its arguments in turn, writes FORMAT after each
// (%{stderr}, %{exitcode}, %{size_download} and \n understood) and, with "--fail-early", stops
// at the first failure. Every run is recorded. Thread-safe.

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

    // Every URL fetched, in order (a run of several gives each one it came to).
    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return fetched_;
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

    Reply reply_for(const std::string& url) const {
        const auto found = replies_.find(url.substr(0, url.find('?')));
        return found != replies_.end() ? found->second : fails(22, "curl: (22) The requested URL returned error: 404");
    }

    Result<platform::ProcessOutput> run(const std::vector<std::string>& arguments, const platform::OutputLimit& limit) {
        std::lock_guard lock(mutex_);
        runs_.push_back(arguments);
        limits_.push_back(limit);
        const std::optional<std::string> format = option_value(arguments, "-w");
        if (format) return run_several(arguments, *format, limit);
        fetched_.push_back(arguments.empty() ? "" : arguments.back());
        const Reply reply = reply_for(fetched_.back());
        if (reply.launch_error) return failure(*reply.launch_error);
        platform::ProcessOutput output{reply.exit_code, "", reply.err};
        if (reply.exit_code == 0) {
            std::string body = reply.body;
            if (body.size() > limit.max_bytes) {
                body.resize(limit.max_bytes + 1);  // what was written by the time the size was seen
                output.exit_code = ENDED;
                output.limit_reached = true;
            }
            const std::optional<std::string> dest = option_value(arguments, "-o");
            if (dest) {
                // Looked at half written and then whole, as the tool's file is while it runs.
                if (limit.on_file_size) limit.on_file_size(body.size() / 2);
                (void)platform::write_file(*dest, body);
                if (limit.on_file_size) limit.on_file_size(body.size());
            } else {
                output.out = body.substr(0, std::min<size_t>(body.size(), limit.max_bytes));
            }
        }
        return output;
    }

    // Standard output only; the limit counts all of it.
    Result<platform::ProcessOutput> run_several(const std::vector<std::string>& arguments, const std::string& format,
                                                const platform::OutputLimit& limit) {
        const bool fail_early = std::ranges::find(arguments, "--fail-early") != arguments.end();
        platform::ProcessOutput output{0, "", ""};
        for (const std::string& argument : arguments) {
            if (argument.find("://") == std::string::npos) continue;
            fetched_.push_back(argument);
            const Reply reply = reply_for(argument);
            if (reply.launch_error) return failure(*reply.launch_error);
            const std::string body = reply.exit_code == 0 ? reply.body : std::string();
            output.err += reply.err;
            if (!reply.err.empty() && !reply.err.ends_with('\n')) output.err += '\n';  // the tool's messages are lines
            if (output.out.size() + body.size() > limit.max_bytes) {
                output.out += body.substr(0, limit.max_bytes - output.out.size());
                output.exit_code = ENDED;
                output.limit_reached = true;
                return output;
            }
            output.out += body;
            if (reply.exit_code != 0) output.exit_code = reply.exit_code;
            write_out(format, reply.exit_code, body.size(), output);
            if (fail_early && reply.exit_code != 0) break;
        }
        return output;
    }

    static void write_out(const std::string& format, int exit_code, size_t size, platform::ProcessOutput& output) {
        std::string text;
        bool to_err = false;
        for (size_t i = 0; i < format.size();) {
            const auto take = [&](std::string_view token) {
                if (format.compare(i, token.size(), token) != 0) return false;
                i += token.size();
                return true;
            };
            if (take("%{stderr}")) to_err = true;
            else if (take("%{exitcode}")) text += std::to_string(exit_code);
            else if (take("%{size_download}")) text += std::to_string(size);
            else if (take("\\n")) text += "\n";
            else text += format[i++];
        }
        (to_err ? output.err : output.out) += text;
    }

    static std::optional<std::string> option_value(const std::vector<std::string>& arguments, std::string_view option) {
        for (size_t i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] == option) return arguments[i + 1];
        }
        return std::nullopt;
    }

    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::vector<std::string>> runs_;
    std::vector<std::string> fetched_;
    std::vector<platform::OutputLimit> limits_;
};

}  // namespace tavi
