// The exports of the module's web-service library: the contracts' type
// classes and registration blocks, kept out of the module itself. The module
// loads this library the first time anything looks a contract up, and
// unloads it with itself.
#include "services/ServiceUnits.h"

#define ZELTA_EXPORT extern "C" __attribute__((visibility("default")))

ZELTA_EXPORT void zelta_register_service_units() {
    zelta::services::registerServiceUnits();
}

ZELTA_EXPORT void zelta_unregister_service_units() {
    zelta::services::unregisterServiceUnits();
}
