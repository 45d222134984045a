#include "Host.h"

#include <cassert>

namespace vor::fw {
namespace {
Host* g_host = nullptr;
}

void installHost(Host* host) { g_host = host; }

Host& host() {
    assert(g_host && "no host installed");
    return *g_host;
}

bool hostInstalled() { return g_host != nullptr; }

}  // namespace vor::fw
