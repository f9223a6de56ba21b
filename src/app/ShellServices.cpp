#include "app/ShellServices.h"

namespace {
CShellServices g_nothing;
CShellServices* g_installed = nullptr;
}  // namespace

CShellServices& ShellServices()
{
    return g_installed ? *g_installed : g_nothing;
}

void SetShellServices(CShellServices* services)
{
    g_installed = services;
}
