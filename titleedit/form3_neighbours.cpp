/*
 * Hands out one shared Form3Neighbours, built on the first call.
 */
#include "titleedit/form3_neighbours.h"

namespace titleedit {

Form3Neighbours& form3Neighbours() {
    static Form3Neighbours n;
    return n;
}

}  // namespace titleedit
