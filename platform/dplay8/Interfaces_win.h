// This computer's IPv4 interface addresses, as the session search needs them.
#pragma once

#include <vector>

#include "platform/dplay8/LocalSearch.h"

namespace Tk3D::Net {

// Every IPv4 unicast address of every interface (GetAdaptersAddresses); empty when they cannot
// be read.
std::vector<InterfaceAddress> interfaceAddresses();

} // namespace Tk3D::Net
