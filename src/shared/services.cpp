#include "shared/services.h"

#include <cassert>

namespace {

const Services kNoServices;
// The one pointer through which the core and the plug-in exports reach the
// services; only ServicesScope moves it.
const Services* g_active = &kNoServices;
unsigned g_generation = 0;

} // namespace

const Services& ActiveServices()
{
    return *g_active;
}

unsigned ProgressDisplayGeneration()
{
    return g_generation;
}

ServicesScope::ServicesScope(const Services& services) : m_previous(g_active)
{
    if (services.progress != g_active->progress) ++g_generation;
    g_active = &services;
}

ServicesScope::~ServicesScope()
{
    assert(g_active != m_previous && "services scopes must end in reverse order of creation");
    if (g_active->progress != m_previous->progress) ++g_generation;
    g_active = m_previous;
}
