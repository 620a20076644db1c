#include "alpha/Alpha.h"

int gammaValue() {
    return alphaValue() + 2;
}
