// The entries of the map module (map/map_module.h), its one exported symbol.
#include "map/map_module.h"
#include "map/optimize_plot.h"
#include "map/q_map.h"
#include "map/sweep_plot.h"

namespace {

void* Start_application(const char* program, void (*on_fatal)() noexcept) {
    return new zantroc::Q_map_application(program, on_fatal);
}

// The cast restores the type that Start_application created; deleting through void* would be
// undefined behaviour.
void Stop_application(void* application) { delete static_cast<zantroc::Q_map_application*>(application); }

// The initialisers are positional and must follow the field order of Map_module_entries.
constexpr zantroc::Map_module_entries Entries = {
    sizeof(zantroc::Map_module_entries), zantroc::Map_module_version, &Start_application, &Stop_application,
    &zantroc::Render_q_map, &zantroc::Write_sweep_plot_file, &zantroc::Write_optimize_plot_file};

}  // namespace

// The name must equal Map_module_symbol, and C linkage keeps it unmangled so that dlsym finds it.
extern "C" __attribute__((visibility("default"))) const zantroc::Map_module_entries* zantroc_map_module_entries() {
    return &Entries;
}
