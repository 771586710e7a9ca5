// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/map_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace zantroc {

bool Map_module_built() { return ZANTROC_MAP_MODULE_BUILT; }

Expected<std::string> Map_module_path() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return Fail("cannot find the program's own file (/proc/self/exe): " + ec.message());
    // The right operand climbs out of the program's folder, and the ".." is folded as text,
    // without touching the disk: /usr/bin/prog gives /usr/lib/zantroc/map/zantroc-map.so.
    return (program.parent_path() / ZANTROC_MAP_MODULE_FROM_PROGRAM).lexically_normal().string();
}

Expected<const Map_module_entries*> Load_map_module() {
    // Set only on success, so a failed load is tried again at the next call.
    static const Map_module_entries* loaded = nullptr;
    if (loaded) return loaded;
    const Expected<std::string> found = Map_module_path();
    if (!found) return Failure{found.error()};
    const std::string& path = *found;
    // RTLD_NOW resolves the module's functions here, so one that is missing fails the load instead
    // of stopping a drawing halfway.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return Fail(why ? why : path + ": cannot be loaded");
    }
    using Entries_function = const Map_module_entries* (*)();
    const auto entries = reinterpret_cast<Entries_function>(dlsym(handle, Map_module_symbol));
    const Map_module_entries* m = entries ? entries() : nullptr;
    // Size and version lead the table and are checked before any entry is called.
    if (!m || m->size != sizeof(Map_module_entries) || m->version != Map_module_version) {
        dlclose(handle);
        return Fail(path + (entries ? ": a map module of another build of the program" : ": not a map module of the program"));
    }
    loaded = m;
    return m;
}

}  // namespace zantroc
