// The desktop module's bytes, taken into the executable by the assembler at build time.
// TAVI_DESKTOP_MODULE_FILE is the module's path, given by the build, which rebuilds this file
// whenever the module changes.

#include "platform/linux/desktop_module.h"

#ifndef TAVI_DESKTOP_MODULE_FILE
#error "TAVI_DESKTOP_MODULE_FILE must name the built desktop module"
#endif

__asm__(".section .rodata.tavi_desktop_module,\"a\",@progbits\n"
        ".balign 64\n"
        ".globl tavi_desktop_module_begin\n"
        ".hidden tavi_desktop_module_begin\n"
        "tavi_desktop_module_begin:\n"
        ".incbin \"" TAVI_DESKTOP_MODULE_FILE "\"\n"
        ".globl tavi_desktop_module_end\n"
        ".hidden tavi_desktop_module_end\n"
        "tavi_desktop_module_end:\n"
        ".previous\n");

extern "C" const unsigned char tavi_desktop_module_begin[];
extern "C" const unsigned char tavi_desktop_module_end[];

namespace tavi::platform {

std::span<const unsigned char> embedded_desktop_module() {
    return {tavi_desktop_module_begin, tavi_desktop_module_end};
}

}  // namespace tavi::platform
