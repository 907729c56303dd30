#pragma once
// Fills the placeholders of the client's built-in page templates.

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tavi {

// A placeholder's name and the text that replaces it (already escaped for where it stands).
using Substitution = std::pair<std::string_view, std::string>;

// Replaces every placeholder of the template in one pass, so a value that happens to contain a
// placeholder's name stays as it is. Placeholder names begin with "__".
std::string fill_template(std::string_view page, std::span<const Substitution> substitutions);

// __PAGE_HEAD__, with which each of the client's page templates begins, and what stands in its
// place: the start of the document and the styles the pages share.
Substitution page_head();

}  // namespace tavi
