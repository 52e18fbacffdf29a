#include "platform/core/Exception.h"
#include "platform/soap/Registry.h"
#include "services/ServiceUnits.h"
#include "services/UDeDadosParaJSON.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <dlfcn.h>

namespace zelta::services {

// Defined where the contracts are linked in (the web-service library, and
// programs that use the contracts directly). The module leaves them out:
// 60% of its code and nearly all its relocated data, which every load would
// map and relocate for a screen that never calls a service.
[[gnu::weak, gnu::visibility("hidden")]] void registerServiceUnits();
[[gnu::weak, gnu::visibility("hidden")]] void unregisterServiceUnits();

namespace {

bool g_loaded = false;
// The units' registrations wait for the first look-up in the registries.
soap::DeferredRegistration g_registrations = 0;
// The web-service library, once loaded for them.
void* g_library = nullptr;

// Beside the module, whatever folder the host loaded it from, worked out as
// the module loads (a relative path then still means what it meant to the
// host); never looked for along the library search path, where another
// file of that name could stand in for it.
QByteArray serviceLibraryPath() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&serviceLibraryPath), &self) || !self.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath().toLocal8Bit() +
           "/libzelta_layout_services.so";
}
QByteArray g_libraryPath;

void registerUnits() {
    if (registerServiceUnits) {
        registerServiceUnits();
        return;
    }
    const QByteArray& path = g_libraryPath;
    if (path.isEmpty())
        throw Exception(QStringLiteral("Os contratos de serviços web não puderam ser carregados: "
                                       "pasta do módulo desconhecida."));
    void* library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    auto registerAll =
        library ? reinterpret_cast<void (*)()>(dlsym(library, "zelta_register_service_units"))
                : nullptr;
    if (!registerAll) {
        const QString reason = QString::fromLocal8Bit(dlerror());
        if (library) dlclose(library);
        throw Exception(
            QStringLiteral("Os contratos de serviços web não puderam ser carregados (%1): %2")
                .arg(QString::fromLocal8Bit(path), reason));
    }
    g_library = library;
    registerAll();
}

void unregisterUnits() {
    if (unregisterServiceUnits) {
        unregisterServiceUnits();
        return;
    }
    if (!g_library) return;
    // The entries go before the code they point into.
    if (auto unregisterAll =
            reinterpret_cast<void (*)()>(dlsym(g_library, "zelta_unregister_service_units")))
        unregisterAll();
    dlclose(g_library);
    g_library = nullptr;
}

} // namespace

void servicesLoad() {
    if (g_loaded) return;
    g_loaded = true;
    if (!registerServiceUnits) g_libraryPath = serviceLibraryPath();
    g_registrations = soap::deferRegistrations(&registerUnits);
    buildFieldMaps();
}

void servicesUnload() {
    if (!g_loaded) return;
    g_loaded = false;
    releaseFieldMaps();
    // The registries belong to the platform and outlive the module: entries
    // left behind would point into unloaded code, so they go with it, and
    // registrations still waiting are dropped before the code goes.
    if (!soap::cancelDeferredRegistrations(g_registrations)) unregisterUnits();
    g_registrations = 0;
}

} // namespace zelta::services
