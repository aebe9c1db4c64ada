// The veth pair and UDP endpoints of system/netns.h under the names the
// capture benchmark uses; the tests use system/netns.h itself.
#pragma once
#include "system/netns.h"
#include "system/process_probe.h"

namespace captest {

using NetnsPair = netns_test::VethPair;
using netns_test::kFarAddress;
using netns_test::kFarInterface;
using netns_test::kNearAddress;
using netns_test::kNearInterface;
using netns_test::UdpEndpoint;

}  // namespace captest
