#pragma once
// What the file of a store (the registry, a settings file) looks like, for
// telling the user before anything is written over it.

namespace platform {

enum class StoreHealth {
    Sound,       // missing, or read whole
    Damaged,     // read in part: something in it could not be read
    NotAFile,    // the store's name is taken by a folder or other non-file
    Unreadable,  // a file that cannot be read (rights, I/O error)
};

}  // namespace platform
