#include "services/ServiceUnits.h"
#include "services/UDeDadosParaJSON.h"

namespace zelta::services {

namespace {
bool g_loaded = false;
}

void servicesLoad() {
    if (g_loaded) return;
    g_loaded = true;
    registerServiceUnits();
    buildFieldMaps();
}

void servicesUnload() {
    if (!g_loaded) return;
    g_loaded = false;
    releaseFieldMaps();
    // The registries belong to the platform and outlive the module: entries
    // left behind would point into unloaded code, so they go with it.
    unregisterServiceUnits();
}

} // namespace zelta::services
