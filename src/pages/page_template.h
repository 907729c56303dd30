#pragma once
// The head that the client's built-in page templates share.

#include "common/text.h"

namespace tavi {

// __PAGE_HEAD__, with which each of the client's page templates begins, and what stands in its
// place: the start of the document and the styles the pages share.
text::Substitution page_head();

}  // namespace tavi
