#pragma once

namespace zelta::services {

// Every web-service unit's registration block, in load order (generated).
void registerServiceUnits();
// Removes the units' registry entries, last unit first (generated).
void unregisterServiceUnits();

// The load and unload steps of the web-service subsystem: the contracts'
// registrations and the boleto field maps. Each runs its work once, however
// often it is called. The registrations are handed to the registries, which
// run them before they first answer.
void servicesLoad();
void servicesUnload();

} // namespace zelta::services
