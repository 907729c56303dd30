#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

// The GUI-subsystem entry point. The arguments come from the Unicode command line, split by the
// system's own rules.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    const tavi::platform::LocalMemory<wchar_t*> split(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    for (int i = 0; split && i < count; ++i) arguments.push_back(tavi::platform::to_utf8(split.get()[i]));
    return tavi::run_client(std::move(arguments));
}
