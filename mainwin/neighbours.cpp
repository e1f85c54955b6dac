#include "mainwin/neighbours.h"

namespace mainwin {

Form2Neighbours& neighbours() {
    static Form2Neighbours n;
    return n;
}

}  // namespace mainwin
