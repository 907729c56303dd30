#include "kits/key_state.h"

#include <windows.h>

namespace tavi::platform {
namespace {

class AsyncKeyStateReader final : public KeyReader {
public:
    bool is_key_down(uint8_t virtual_key) override {
        // The low bit (pressed since the last call) is ignored: only "down now" counts.
        return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000u) != 0;
    }
};

}  // namespace

std::unique_ptr<KeyReader> open_key_reader() {
    return std::make_unique<AsyncKeyStateReader>();
}

}  // namespace tavi::platform
