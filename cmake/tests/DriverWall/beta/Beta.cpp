#include "alpha/Alpha.h"

int betaValue() {
    return alphaValue() + 1;
}
