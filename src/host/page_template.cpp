#include "host/page_template.h"

namespace tavi::assets {
extern const std::string_view page_head;
}

namespace tavi {

Substitution page_head() { return {"__PAGE_HEAD__", std::string(assets::page_head)}; }

std::string fill_template(std::string_view page, std::span<const Substitution> substitutions) {
    std::string out;
    out.reserve(page.size() + 256);
    size_t at = 0;
    while (at < page.size()) {
        const Substitution* match = nullptr;
        if (page.compare(at, 2, "__") == 0) {
            for (const auto& substitution : substitutions) {
                if (page.compare(at, substitution.first.size(), substitution.first) == 0) match = &substitution;
            }
        }
        if (match) {
            out += match->second;
            at += match->first.size();
        } else {
            out.push_back(page[at]);
            ++at;
        }
    }
    return out;
}

}  // namespace tavi
