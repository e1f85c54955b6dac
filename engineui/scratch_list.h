#pragma once
// ListList: the engine's scratch list: a hidden list of texts that nothing
// fills or reads. Unloading it empties the list and releases it, so the
// next use starts with an empty one.
#include <QStringList>

namespace engineui {

class ListList {
public:
    // The shared list, made on first use.
    static ListList& instance();
    // True while a list exists.
    static bool isLoaded();
    // Empties the list and releases it.
    static void unload();

    QStringList List1;
};

}  // namespace engineui
