#include "Package.h"

namespace vor::fw {

namespace {
// Shared by the host and every package: this framework library is loaded once per process.
const LaunchValues* g_current = nullptr;
const QVariantList g_none;
}  // namespace

LaunchValues::LaunchValues(QVariantList values) : m_values(std::move(values)), m_outer(g_current) { g_current = this; }

LaunchValues::~LaunchValues() { g_current = m_outer; }

const QVariantList& launchValues() noexcept { return g_current ? g_current->m_values : g_none; }

}  // namespace vor::fw
