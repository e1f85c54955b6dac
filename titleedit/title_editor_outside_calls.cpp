/*
 * Holds the single shared table of outside calls, created empty on first use.
 */
#include "titleedit/title_editor_outside_calls.h"

namespace titleedit {

Form3Neighbours& form3Neighbours() {
    static Form3Neighbours n;
    return n;
}

}  // namespace titleedit
