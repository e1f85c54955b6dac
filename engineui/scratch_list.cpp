/*
 * Holds one shared object in g_list: instance() creates it, unload() destroys it, and references
 * taken earlier then dangle.
 */
#include "engineui/scratch_list.h"

#include <memory>

namespace engineui {
namespace {

std::unique_ptr<ListList> g_list;

}  // namespace

ListList& ListList::instance() {
    if (!g_list) g_list = std::make_unique<ListList>();
    return *g_list;
}

bool ListList::isLoaded() { return g_list != nullptr; }

void ListList::unload() {
    if (!g_list) return;
    g_list->List1.clear();
    g_list.reset();
}

}  // namespace engineui
