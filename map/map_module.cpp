#include "map/map_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace zantroc {

std::string Map_module_path(std::string& error) {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        error = "cannot find the program's own file (/proc/self/exe): " + ec.message();
        return {};
    }
    return (program.parent_path() / ZANTROC_MAP_MODULE_FROM_PROGRAM).lexically_normal().string();
}

const Map_module_entries* Load_map_module(std::string& error) {
    static const Map_module_entries* loaded = nullptr;
    if (loaded) return loaded;
    const std::string path = Map_module_path(error);
    if (path.empty()) return nullptr;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : path + ": cannot be loaded";
        return nullptr;
    }
    using Entries_function = const Map_module_entries* (*)();
    const auto entries = reinterpret_cast<Entries_function>(dlsym(handle, Map_module_symbol));
    const Map_module_entries* m = entries ? entries() : nullptr;
    if (!m || m->size != sizeof(Map_module_entries) || m->version != Map_module_version) {
        error = path + (entries ? ": a map module of another build of the program" : ": not a map module of the program");
        dlclose(handle);
        return nullptr;
    }
    loaded = m;
    return m;
}

}  // namespace zantroc
