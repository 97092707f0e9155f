#pragma once
// The remote display's page: one self-contained HTML document (styles and the script that draws
// on a canvas inline, nothing fetched from elsewhere) that follows the frames of /events.

#include <string_view>

namespace spectrum {

std::string_view RemotePage();

}  // namespace spectrum
