#include "tools/tpker/Reports_win.h"

#include <stdexcept>

namespace TPKer {

// The reports themselves are not part of this program yet; the commands reach them here.

bool writeReferencesReport(const std::string&, const std::string&, bool)
{
    throw std::runtime_error("This TPKer can not write references reports yet");
}

void writeSceneReport(const std::string&, const std::string&)
{
    throw std::runtime_error("This TPKer can not write scene reports yet");
}

} // namespace TPKer
