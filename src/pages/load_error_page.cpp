#include "pages/load_error_page.h"

#include <array>

#include "embedded_assets.h"
#include "pages/page_template.h"
#include "pages/picker_page.h"

namespace tavi {

std::string build_load_error_page(std::string_view address, std::string_view error, uint32_t attempt) {
    const std::array<text::Substitution, 4> substitutions{{
        page_head(),
        {"__ADDRESS__", html_escape(address)},
        {"__ERROR__", html_escape(error)},
        {"__ATTEMPT__", std::to_string(attempt)},
    }};
    return text::fill_placeholders(assets::load_error_page_template, substitutions);
}

}  // namespace tavi
