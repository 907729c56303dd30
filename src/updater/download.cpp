#include "updater/download.h"

#include <chrono>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/sha256.h"
#include "updater/manifest.h"

namespace tavi {

namespace {

constexpr int DOWNLOAD_ATTEMPTS = 3;
constexpr std::chrono::milliseconds RETRY_WAIT_STEP{350};
// Digests shown in messages and in the cache-busting query are cut to this many characters.
constexpr size_t SHORT_DIGEST = 12;

// A redirect may not lead off https: whoever sits on a plain-HTTP leg could hand out the
// manifest or a release file. Plain HTTP stays open only to a site that was plain loopback HTTP
// from the start (a local test site), whose redirects may then stay on plain HTTP too.
std::string redirect_protocols(std::string_view url) { return is_loopback_http_url(url) ? "=https,http" : "=https"; }

std::vector<std::string> fetch_arguments(const std::string& url) {
    return {"-fsSL",
            "--proto",
            "=https,http",
            "--proto-redir",
            redirect_protocols(url),
            "--connect-timeout",
            "5",
            "--speed-limit",
            "4096",
            "--speed-time",
            "12",
            "--max-time",
            "10",
            url};
}

// After each transfer the tool writes this line to standard error, after that transfer's own
// error message: its exit status and how many bytes of standard output are its body. A backslash
// and "n" is the tool's own escape for a line feed, so the argument itself holds none.
constexpr std::string_view TRANSFER_END = "tavi-transfer-end ";
constexpr char TRANSFER_END_FORMAT[] = "%{stderr}tavi-transfer-end %{exitcode} %{size_download}\\n";

// Two fetches in one run: the same rules for each (both URLs are of one site), one line at
// each transfer's end, and no second transfer after a failed first.
std::vector<std::string> pair_fetch_arguments(const std::string& first_url, const std::string& second_url) {
    std::vector<std::string> arguments = fetch_arguments(first_url);
    arguments.insert(arguments.end() - 1, {"--fail-early", "-w", TRANSFER_END_FORMAT});
    arguments.push_back(second_url);
    return arguments;
}

std::vector<std::string> download_arguments(const std::string& url, const std::string& dest) {
    return {"-fsSL",
            "--proto",
            "=https,http",
            "--proto-redir",
            redirect_protocols(url),
            "--connect-timeout",
            "10",
            "--speed-limit",
            "4096",
            "--speed-time",
            "20",
            "--max-time",
            "180",
            "-o",
            dest,
            url};
}

std::string size_text(uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

std::string trimmed_text(std::string_view bytes) { return std::string(text::trim(text::utf8_lossy(bytes))); }

// The first `count` characters (not bytes) of a text, or all of a shorter one.
std::string_view first_chars(std::string_view s, size_t count) {
    size_t end = 0;
    for (size_t seen = 0; end < s.size() && seen < count; ++seen) {
        ++end;
        while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
    }
    return s.substr(0, end);
}

bool digests_match(std::string_view computed, std::string_view expected) {
    return computed.size() == expected.size() && text::equals_ignoring_case(computed, expected);
}

// What a failed attempt says about the next ones.
enum class Retry {
    Yes,
    NotHere,  // the site serves more than a release file may hold: another attempt would not change it
    Never,    // the disk is full: no attempt at any site can write the file
};

// The transfer tool's exit status when it could not write what it received.
constexpr int CURL_WRITE_ERROR = 23;
// A write fails with less than one of the tool's buffers left; a disk with more room failed for
// another reason.
constexpr uint64_t FULL_DISK_MARGIN = 64 * 1024;

bool disk_is_full(const std::string& dest) {
    const auto folder = platform::parent_folder(dest);
    const Result<uint64_t> available = platform::available_space(folder ? *folder : std::string("."));
    return available && *available < FULL_DISK_MARGIN;
}

// The file's name as the address gives it: its last path segment.
std::string_view file_name_in(std::string_view url) {
    url = url.substr(0, url.find('?'));
    return url.substr(url.rfind('/') + 1);
}

// One attempt.
Status download_attempt(const UpdaterEnv& env, int attempt, const std::string& url, const std::string& dest,
                        std::string_view expected, const ReceivedBytes& on_received, Retry& retry) {
    const std::string n = std::to_string(attempt);
    (void)platform::remove_file(dest);  // a stale file would only fail the digest check
    const Result<platform::ProcessOutput> run = env.run_transfer_tool(
        download_arguments(url, dest), platform::OutputLimit{env.limits.file_bytes, dest, on_received});
    if (!run) return failure("curl error attempt " + n + ": " + run.error());
    if (run->limit_reached) {
        retry = Retry::NotHere;
        return failure("file larger than " + size_text(env.limits.file_bytes) + " on attempt " + n +
                       ": transfer stopped");
    }
    if (run->exit_code == CURL_WRITE_ERROR && disk_is_full(dest)) {
        retry = Retry::Never;
        return failure("not enough space to download " + std::string(file_name_in(url)));
    }
    if (run->exit_code != 0) return failure("HTTP error attempt " + n + ": " + trimmed_text(run->err));
    platform::start_flushing_file(dest);  // written back while it is hashed
    const Result<std::string> digest = platform::sha256_file(dest);
    if (!digest) return failure("hash verify failed on attempt " + n + ": " + digest.error());
    if (!digests_match(*digest, expected)) {
        return failure("SHA-256 mismatch on attempt " + n + ": got " + std::string(first_chars(*digest, SHORT_DIGEST)) +
                       ", expected " + std::string(first_chars(expected, SHORT_DIGEST)));
    }
    // The transfer tool leaves the data to the system's cache; a file renamed into place before
    // it reached the disk could be empty after a power cut.
    if (const Status flushed = platform::flush_file(dest); !flushed) {
        return failure("write to disk failed on attempt " + n + ": " + flushed.error());
    }
    return {};
}

std::string entry_url(std::string_view base_url, const ManifestEntry& entry) {
    return std::string(base_url) + entry.name + "?v=" + std::string(first_chars(entry.sha256, SHORT_DIGEST));
}

}  // namespace

namespace {

std::string manifest_too_large(const UpdaterEnv& env) {
    return "manifest larger than " + size_text(env.limits.manifest_bytes) + ": transfer stopped";
}

// A failed fetch's error: the tool's own message, or its exit status when it wrote none.
std::string fetch_error(std::string_view err, int exit_code) {
    std::string message = trimmed_text(err);
    if (message.empty()) message = "HTTP fetch failed (exit Some(" + std::to_string(exit_code) + "))";
    return message;
}

// One transfer of a run of two, as its end line tells it.
struct TransferEnd {
    int exit_code = 0;
    uint64_t body_bytes = 0;
    std::string err;  // what the tool wrote for this transfer before its end line
};

// The end lines in standard error, each with the lines before it; `rest` keeps what follows the
// last one.
std::vector<TransferEnd> transfer_ends(std::string_view err, std::string& rest) {
    std::vector<TransferEnd> ends;
    rest.clear();
    for (const std::string_view line : text::split(err, '\n')) {
        if (!line.starts_with(TRANSFER_END)) {
            rest.append(line).push_back('\n');
            continue;
        }
        const std::vector<std::string_view> numbers = text::split(text::trim(line.substr(TRANSFER_END.size())), ' ');
        const auto code = numbers.size() == 2 ? text::parse_u32(numbers[0]) : std::nullopt;
        const auto bytes = numbers.size() == 2 ? text::parse_u64(numbers[1]) : std::nullopt;
        ends.push_back(TransferEnd{code ? static_cast<int>(*code) : -1, bytes.value_or(0), rest});
        rest.clear();
    }
    return ends;
}

}  // namespace

FetchedPair fetch_bytes_pair(const UpdaterEnv& env, const std::string& first_url, const std::string& second_url) {
    // Room for both bodies; each one is held to the limit on its own below.
    const uint64_t both = env.limits.manifest_bytes * 2;
    const Result<platform::ProcessOutput> run =
        env.run_transfer_tool(pair_fetch_arguments(first_url, second_url), platform::OutputLimit{both, std::nullopt});
    if (!run) return {failure("curl launch failed: " + run.error()), failure("curl launch failed: " + run.error())};

    std::string unfinished_err;
    const std::vector<TransferEnd> ends = transfer_ends(run->err, unfinished_err);
    std::string_view out = run->out;
    const auto result_of = [&](size_t index) -> Result<std::string> {
        if (index >= ends.size()) {
            // The tool ended before this transfer did: stopped at the limit, or dead.
            if (run->limit_reached) return failure(manifest_too_large(env));
            return failure(fetch_error(unfinished_err, run->exit_code));
        }
        const TransferEnd& end = ends[index];
        const std::string_view body = out.substr(0, std::min<uint64_t>(end.body_bytes, out.size()));
        out.remove_prefix(body.size());
        if (end.body_bytes > env.limits.manifest_bytes) return failure(manifest_too_large(env));
        if (end.exit_code != 0) return failure(fetch_error(end.err, end.exit_code));
        return std::string(body);
    };
    Result<std::string> first = result_of(0);
    Result<std::string> second = result_of(1);
    return {std::move(first), std::move(second)};
}

Result<std::string> fetch_bytes(const UpdaterEnv& env, const std::string& url) {
    const Result<platform::ProcessOutput> run =
        env.run_transfer_tool(fetch_arguments(url), platform::OutputLimit{env.limits.manifest_bytes, std::nullopt});
    if (!run) return failure("curl launch failed: " + run.error());
    if (run->limit_reached) return failure(manifest_too_large(env));
    if (run->exit_code != 0) return failure(fetch_error(run->err, run->exit_code));
    return run->out;
}

Result<std::string> fetch_text(const UpdaterEnv& env, const std::string& url) {
    const Result<std::string> bytes = fetch_bytes(env, url);
    if (!bytes) return failure(bytes.error());
    return text::utf8_lossy(*bytes);
}

namespace {

Status download_from_site(const UpdaterEnv& env, const std::string& url, const std::string& dest,
                          std::string_view expected_sha256, const ReceivedBytes& on_received, Retry& retry) {
    if (const auto folder = platform::parent_folder(dest)) {
        if (const Status made = platform::create_folders(*folder); !made) {
            return failure("create dir " + *folder + ": " + made.error());
        }
    }
    Status outcome;
    for (int attempt = 1; attempt <= DOWNLOAD_ATTEMPTS; ++attempt) {
        retry = Retry::Yes;
        outcome = download_attempt(env, attempt, url, dest, expected_sha256, on_received, retry);
        if (outcome) return outcome;
        (void)platform::remove_file(dest);  // the next attempt writes it anew; a full disk gets its room back
        if (retry != Retry::Yes) break;
        env.sleep(attempt * RETRY_WAIT_STEP);
    }
    return outcome;
}

}  // namespace

Status download_file(const UpdaterEnv& env, const std::string& url, const std::string& dest,
                     std::string_view expected_sha256, const ReceivedBytes& on_received) {
    Retry retry = Retry::Yes;
    return download_from_site(env, url, dest, expected_sha256, on_received, retry);
}

Status download_entry(const UpdaterEnv& env, const std::string& base_url, std::string_view manifest_url,
                      const ManifestEntry& entry, const std::string& dest, const ReceivedBytes& on_received) {
    Retry retry = Retry::Yes;
    const Status first = download_from_site(env, entry_url(base_url, entry), dest, entry.sha256, on_received, retry);
    if (first || retry == Retry::Never) return first;
    const auto mirror = mirror_manifest_url(env.settings, manifest_url);
    if (!mirror) return first;
    const std::string mirror_base = manifest_base_url(env.settings, *mirror);
    const Status second =
        download_from_site(env, entry_url(mirror_base, entry), dest, entry.sha256, on_received, retry);
    if (second) return second;
    return failure(first.error() + "; mirror: " + second.error());
}

}  // namespace tavi
