#include "alpha/Alpha.h"

int alphaValue() {
    return 1;
}
