// A host that tears itself down in a given order around the module: its Qt
// application may go before the module is unloaded, or the process may end
// with the module still loaded and a screen still open.
//   zelta_unload_probe DATABASE-DIR STEPS...
// Steps, in order: libexit, app-gone, dlclose.
#include "platform/db/Database.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto app = std::make_unique<QApplication>(argc, argv);
    zelta::db::Database host;
    host.setDatabaseName(QStringLiteral("HOST"));
    host.setParams({QStringLiteral("SERVER NAME=") + QString::fromLocal8Bit(argv[1])});
    host.open();
    void* module = dlopen(ZELTA_BIN_DIR "/libzelta_layout.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto sync = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(module, "DBSync"));
    auto open = reinterpret_cast<void (*)(void*, std::uintptr_t, void*)>(
        dlsym(module, "Ex_F_LayoutArquivoExpedicaoRecepcao"));
    auto libExit = reinterpret_cast<void (*)()>(dlsym(module, "LibExit"));
    sync(nullptr, host.handle(), nullptr);
    open(nullptr, 0, nullptr); // non-modal: the screen stays open
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "libexit") == 0)
            libExit();
        else if (std::strcmp(argv[i], "app-gone") == 0)
            app.reset();
        else if (std::strcmp(argv[i], "dlclose") == 0)
            dlclose(module);
        else
            return 2;
    }
    std::puts("done");
    return 0;
}
