#include "pages/page_template.h"

#include "embedded_assets.h"

namespace tavi {

text::Substitution page_head() { return {"__PAGE_HEAD__", std::string(assets::page_head)}; }

}  // namespace tavi
