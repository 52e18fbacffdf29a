// The module's exports: the three the ERP host calls, and two for scripts
// (printing and checking a file without a screen). They keep the host's register calling
// convention where it exists (32-bit x86): the first three word-sized
// arguments in EAX, EDX, ECX. Elsewhere they are plain C calls with the same
// three arguments.
#include "library/Module.h"
#include "platform/db/DbHandle.h"

#include <cstdint>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__i386__)
#define ZELTA_REGISTER __attribute__((regparm(3)))
#else
#define ZELTA_REGISTER
#endif
#define ZELTA_EXPORT extern "C" __attribute__((visibility("default")))

// No export catches errors: a failure reaches the host.
ZELTA_EXPORT ZELTA_REGISTER void DBSync(void* /*eax*/, void* handle, void* /*ecx*/) {
    zelta::DBSync(static_cast<zelta::db::DbHandle*>(handle));
}

ZELTA_EXPORT ZELTA_REGISTER void
Ex_F_LayoutArquivoExpedicaoRecepcao(void* /*eax*/, std::uintptr_t modal, void* /*ecx*/) {
    // Only the low byte (DL) carries the flag.
    zelta::Ex_F_LayoutArquivoExpedicaoRecepcao((modal & 0xFFu) != 0);
}

// For scripts and scheduled jobs: a report straight to a PDF file, with no
// screen. EAX the report (0 the layout report of the layout in EDX, 1 the
// listing of the active layouts, 2 of the inactive ones), ECX the file's
// path in UTF-8. Like the others it lets errors reach the host.
ZELTA_EXPORT ZELTA_REGISTER void Ex_PDF_LayoutArquivoExpedicaoRecepcao(std::uintptr_t relatorio,
                                                                       std::intptr_t idLayout,
                                                                       const char* arquivo) {
    // The identifier stays a whole number: through a double one above 2^53
    // would print another layout.
    zelta::Ex_PDF_LayoutArquivoExpedicaoRecepcao(static_cast<zelta::RelatorioPdf>(relatorio),
                                                 static_cast<qint64>(idLayout),
                                                 QString::fromUtf8(arquivo ? arquivo : ""));
}

// For scripts: a received file checked with a layout, with no screen. EAX
// the encoding (0 UTF-8, 1 ISO-8859-1), EDX the layout, ECX the file's path
// in UTF-8. Returns 0 (no problem), 1 (problems) or 2 (unreadable).
ZELTA_EXPORT ZELTA_REGISTER int Ex_CHK_LayoutArquivoExpedicaoRecepcao(std::uintptr_t codificacao,
                                                                      std::intptr_t idLayout,
                                                                      const char* arquivo) {
    return zelta::Ex_CHK_LayoutArquivoExpedicaoRecepcao(static_cast<int>(codificacao),
                                                        static_cast<double>(idLayout),
                                                        QString::fromUtf8(arquivo ? arquivo : ""));
}

ZELTA_EXPORT ZELTA_REGISTER void LibExit() {
    zelta::LibExit();
}

// This library's own ELF header, placed by the linker.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace {

// A freshly mapped library is paged in one fault at a time (one window of
// pages each) as its code first runs, and under a hypervisor each fault is
// dear. Mapping the read-only segments (code, constants) in one call costs
// a fraction of that. A kernel without the call refuses it, and the pages
// then come in as they always did.
void mapReadOnlySegments() {
#ifdef MADV_POPULATE_READ
    const auto* base = reinterpret_cast<const char*>(&__ehdr_start);
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(base + __ehdr_start.e_phoff);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < __ehdr_start.e_phnum; ++i) {
        const ElfW(Phdr)& s = segments[i];
        if (s.p_type != PT_LOAD || (s.p_flags & PF_W)) continue;
        const auto from = reinterpret_cast<std::uintptr_t>(base + s.p_vaddr) & ~(page - 1);
        const auto to = reinterpret_cast<std::uintptr_t>(base + s.p_vaddr + s.p_memsz);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
    }
#endif
}

__attribute__((constructor)) void moduleLoaded() {
    mapReadOnlySegments();
    zelta::moduleStartup();
}
__attribute__((destructor)) void moduleUnloaded() {
    zelta::moduleUnload();
}
} // namespace
